#include <memory>

#include <fmt/format.h>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

struct UserAddOpts {
  std::string email, name, role;
};

struct UserActiveOpts {
  bool enable = false;
  bool disable = false;
};

}  // namespace

std::vector<command> usersCommands() {
  auto add = std::make_shared<UserAddOpts>();
  auto active = std::make_shared<UserActiveOpts>();
  auto email = std::make_shared<std::string>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "users", "Staff accounts (admin).",
      {leaf("list", "List every account.", "nolt users list", nullptr, notAvailable),
       leaf(
           "add", "Create an account and print its invite token (admin).",
           fmt::format("nolt users add --email {} --name \"Their Name\" [--role staff|admin]",
                       kExampleEmail),
           [add](FlagSet& fs) {
             fs.String("email", &add->email, "", "their email address (required)");
             fs.String("name", &add->name, "", "the name shown beside their work (required)");
             fs.String("role", &add->role, "staff", "staff or admin");
           },
           notAvailable),
       leaf("role", "Change an account's role (admin).", "nolt users role <id> staff|admin",
            nullptr, notAvailable),
       leaf(
           "active", "Enable or disable an account (admin).",
           "nolt users active <id> --enable|--disable",
           [active](FlagSet& fs) {
             fs.Bool("enable", &active->enable, false, "let them sign in again");
             fs.Bool("disable", &active->disable, false,
                     "block them from signing in, keeping their account");
           },
           notAvailable),
       leaf("reset", "Issue a fresh invite token, so an account can set its own password (admin).",
            "nolt users reset <id>", nullptr, notAvailableWithID("a user id", "user id")),
       leaf(
           "email", "Change an account's email address outright (admin).",
           fmt::format("nolt users email <id> --email {}", kExampleEmail),
           [email](FlagSet& fs) {
             fs.String("email", email.get(), "", "the new address (required)");
           },
           notAvailable),
       leaf("rm", "Permanently delete an account (admin).", "nolt users rm <id>", nullptr,
            notAvailableWithID("a user id", "user id"))}));
  return out;
}

}  // namespace nolt::cli
