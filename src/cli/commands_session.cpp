#include <memory>

#include <fmt/format.h>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

struct LoginOpts {
  std::string email;
  bool passwordStdin = false;
};

struct ProfileOpts {
  std::string displayName;
  std::string email;
};

}  // namespace

std::vector<command> sessionCommands() {
  auto login = std::make_shared<LoginOpts>();
  auto logout = std::make_shared<bool>();
  auto redeem = std::make_shared<bool>();
  auto passwordChange = std::make_shared<bool>();
  auto profile = std::make_shared<ProfileOpts>();

  std::vector<command> out;
  out.push_back(leaf(
      "login", "Sign in and store the session.",
      fmt::format("nolt login [--email {}] [--password-stdin]", kExampleEmail),
      [login](FlagSet& fs) {
        fs.String("email", &login->email, "", "your account's email address (prompted if omitted)");
        fs.Bool("password-stdin", &login->passwordStdin, false,
                "read the password from stdin instead of prompting");
      },
      notAvailable));
  out.push_back(leaf(
      "logout", "Forget the stored session (and optionally end it on the server).",
      "nolt logout [--everywhere]",
      [logout](FlagSet& fs) {
        fs.Bool("everywhere", logout.get(), false, "also end every other session for this account");
      },
      notAvailable));
  out.push_back(leaf("whoami", "Show who the stored session belongs to, per the server.",
                     "nolt whoami", nullptr, notAvailable));
  out.push_back(leaf(
      "redeem", "Accept an invite: set the password for a new account.",
      "nolt redeem <invite-token> [--password-stdin]",
      [redeem](FlagSet& fs) {
        fs.Bool("password-stdin", redeem.get(), false,
                "read the new password from stdin instead of prompting");
      },
      notAvailable));
  out.push_back(
      commandGroup("password", "Your own password.",
                   {leaf(
                       "change", "Change your password.", "nolt password change",
                       [passwordChange](FlagSet& fs) {
                         fs.Bool("password-stdin", passwordChange.get(), false,
                                 "not accepted: the current password must be typed at a terminal");
                       },
                       notAvailable)}));
  out.push_back(commandGroup(
      "profile", "Your own profile.",
      {leaf(
          "set", "Change your display name, and request an email change.",
          fmt::format("nolt profile set [--display-name \"Name\"] [--email {}]", kExampleEmail),
          [profile](FlagSet& fs) {
            fs.String("display-name", &profile->displayName, "", "the name shown beside your work");
            fs.String("email", &profile->email, "",
                      "a new email address; an admin has to approve it");
          },
          notAvailable)}));
  out.push_back(commandGroup("account", "Your own account: deletion and email-change requests.",
                             {leaf("delete-request", "Ask an admin to delete your account.",
                                   "nolt account delete-request", nullptr, notAvailable),
                              leaf("requests", "Show your own deletion requests.",
                                   "nolt account requests", nullptr, notAvailable),
                              leaf("email-requests", "Show your own email-change requests.",
                                   "nolt account email-requests", nullptr, notAvailable)}));
  return out;
}

}  // namespace nolt::cli
