/*
 * Runs the commands a user applies to their own account: signing in and out, redeeming an invite,
 * changing the password or profile, and filing deletion requests. The functions check the
 * arguments, get a client, send the request and hand the result to emitJSON before they print
 * readable lines, and a failing step returns its error at once; in logout, though, a failed server
 * call is just a warning. Login and redeem use the anonymous client, the rest use a.client().
 * SaveSession and ClearSession are the two places where the stored session changes.
 * sessionCommands joins each function to its options through shared pointers.
 */
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/records.h"
#include "cli/answerfields.h"
#include "cli/app.h"
#include "cli/commands.h"
#include "platform/terminal.h"
#include "util/fields.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Filled in by the flag lambda of the login command; an empty email means the flag was not given.
struct LoginOpts {
  std::string email;
  bool passwordStdin = false;
};

// An empty string means that the field was not given and stays as it is on the server.
struct ProfileOpts {
  std::string displayName;
  std::string email;
};

// Collects the password, checks the transport, posts the credentials and stores the session last,
// so a failure on the way leaves the session stored earlier untouched.
Status runLogin(app& a, const LoginOpts& o) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  if (o.email.empty()) {
    return failure(usagef(a.cmd, "--email is required (there is no way to guess it)"));
  }
  std::string password;
  // The password comes from stdin when asked for, else from a prompt. With neither the flag nor a
  // terminal the command stops here, since a prompt would have nobody to answer it.
  if (o.passwordStdin) {
    auto pw = a.readPassword();
    if (!pw) return failure(pw.error());
    password = std::move(*pw);
  } else if (!platform::isTerminal(a.inFd)) {
    return failure(
        usagef(a.cmd, "no terminal to prompt on; pipe the password with --password-stdin"));
  } else {
    auto pw = a.promptPassword("Password: ");
    if (!pw) return failure(pw.error());
    password = std::move(*pw);
  }
  const std::string base = a.apiBase();
  // This has to come before the Post below: a refused transport ends the command while the
  // password is still unsent.
  if (auto st = checkTransport(base, a.insecure); !st) return st;
  auto c = a.anonClient();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Post("/v1/auth/login", {{"email", o.email}, {"password", password}}, &answer);
      !st) {
    return st;
  }
  auto signIn = readShown<api::SignIn>(answer);
  if (!signIn) return failure(signIn.error());
  const std::string& token = signIn->Token;
  // The empty token gets its own message, and CheckToken then examines one that is present. Both
  // tests come before SaveSession, so an unusable token is not written to the session.
  if (token.empty()) return failure(Error("the server accepted the sign-in but returned no token"));
  if (auto st = api::CheckToken(token); !st) {
    return failure(wrap(st.error(), "the server's sign-in answer"));
  }
  const api::SessionUser& user = signIn->User;
  // The session keeps base exactly as it was used for the request, while the output below passes
  // it through withoutUserInfo first.
  Session s{base,       token,
            user.Email, user.DisplayName,
            user.Role,  formatRFC3339(std::chrono::system_clock::now())};
  if (auto st = SaveSession(s); !st) return st;
  if (auto st = a.emitJSON(json{{"api", withoutUserInfo(base)},
                                {"displayName", s.displayName},
                                {"email", s.email},
                                {"role", s.role}});
      !st) {
    return st;
  }
  a.field("Signed in as", s.email);
  a.field("Name", s.displayName);
  a.field("Role", s.role);
  a.field("Server", withoutUserInfo(base));
  a.note("Session stored. `nolt logout` forgets it.");
  // Both win over the stored session, so the next command would not use the one just made.
  if (const std::string source = a.tokenSource(); !source.empty()) {
    // A source of --token gets the advice to leave the flag out; a source of another name gets the
    // advice to unset the variable.
    a.warn("{} is set and is sent instead of this session; {} to use it", source,
           source == "--token" ? "leave out --token" : "unset NOLT_TOKEN");
  }
  return {};
}

// Ends the session on the server if it can, then clears the local one either way, so a user can
// sign out while offline.
Status runLogout(app& a, bool everywhere) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  // No stored session, or one with an empty token, leaves nothing to end on the server, and the
  // command goes straight to clearing.
  if (const Session* s = a.loadSession(); s != nullptr && !s->token.empty()) {
    // A client that cannot be made is passed over without a warning, and the local session is
    // still cleared below.
    if (auto c = a.client(); c) {
      const char* path = everywhere ? "/v1/auth/logout-everywhere" : "/v1/auth/logout";
      if (auto st = (*c)->Post(path); !st) {
        if (everywhere) {
          a.warn("could not end every session on the server: {}", st.error().message());
        } else {
          a.warn("could not end the session on the server: {}", st.error().message());
        }
      }
    }
  }
  // Clearing follows the server call, which is made while the session is still stored. Unlike that
  // call, a failure here fails the command.
  if (auto st = ClearSession(); !st) return st;
  if (auto st = a.emitJSON(json{{"everywhere", everywhere}, {"signedOut", true}}); !st) return st;
  a.line("Signed out.");
  return {};
}

// Asks the server who the token belongs to instead of showing what the session file says, so a
// role changed since the sign-in shows up here.
Status runWhoami(app& a) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/auth/me", &answer); !st) return st;
  const std::string base = a.apiBase();
  auto me = readShown<api::SessionUser>(answer);
  if (!me) return failure(me.error());
  // The output is built from the parsed record and then gains the server address; the raw answer
  // is not passed through.
  json out = fields::write<json>(*me);
  out["api"] = withoutUserInfo(base);
  if (auto st = a.emitJSON(out); !st) return st;
  a.field("Email", me->Email);
  a.field("Name", me->DisplayName);
  a.field("Role", me->Role);
  a.field("Server", withoutUserInfo(base));
  return {};
}

// Sets the first password of an invited account. The invite token in the argument stands in for a
// sign-in, which is why the anonymous client is enough.
Status runRedeem(app& a, bool passwordStdin) {
  if (auto st = a.requireArgs(1, "an invite token"); !st) return st;
  auto pw = a.readNewPassword(passwordStdin);
  if (!pw) return failure(pw.error());
  // A password of nine ASCII letters stops here, before a client is made or the invite token is
  // sent.
  if (pw->size() < 10) return failure(usagef(a.cmd, "the password must be at least 10 characters"));
  auto c = a.anonClient();
  if (!c) return failure(c.error());
  if (auto st = (*c)->Post("/v1/auth/redeem", {{"newPassword", *pw}, {"token", a.args[0]}}); !st) {
    return st;
  }
  if (auto st = a.emitJSON(json{{"redeemed", true}}); !st) return st;
  a.line("Invite accepted. Sign in with `nolt login --email <you>`.");
  return {};
}

// Asks for the current password and then the new one at the terminal, and sends both in one
// request so the server can check the first before it accepts the second.
Status runPasswordChange(app& a, bool passwordStdin) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  // Either condition alone refuses the command, so both questions below can count on a terminal.
  if (passwordStdin || !platform::isTerminal(a.inFd)) {
    return failure(usagef(
        a.cmd,
        "changing a password needs the current one, typed at a terminal; run this in a terminal "
        "(if you cannot sign in, ask an admin for a fresh invite with 'nolt users reset')"));
  }
  auto current = a.promptPassword("Current password: ");
  if (!current) return failure(current.error());
  // Passing false asks for the new password without --password-stdin, in line with the refusal
  // above.
  auto next = a.readNewPassword(false);
  if (!next) return failure(next.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  if (auto st =
          (*c)->Patch("/v1/auth/password", {{"currentPassword", *current}, {"newPassword", *next}});
      !st) {
    return st;
  }
  if (auto st = a.emitJSON(json{{"changed", true}}); !st) return st;
  a.line("Password changed.");
  return {};
}

// The two fields go to different endpoints: the display name changes at once, the email only
// becomes a request. The name is sent first, so if the email request is refused the new name is
// already in place.
Status runProfileSet(app& a, const ProfileOpts& o) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  // The flags default to an empty string, so an explicit --email "" counts as not given.
  if (o.displayName.empty() && o.email.empty()) {
    return failure(usagef(a.cmd, "nothing to change; pass --display-name and/or --email"));
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  // Gains a key only after the request for it has succeeded, so giving just --display-name yields
  // an object with just displayName.
  json out = json::object();
  if (!o.displayName.empty()) {
    if (auto st = (*c)->Patch("/v1/auth/profile", {{"displayName", o.displayName}}); !st) return st;
    out["displayName"] = o.displayName;
  }
  if (!o.email.empty()) {
    if (auto st = (*c)->Post("/v1/auth/email-change-request", {{"email", o.email}}); !st) return st;
    out["emailChangeRequested"] = o.email;
  }
  if (auto st = a.emitJSON(out); !st) return st;
  if (!o.displayName.empty()) a.line("Display name changed to {}.", quote(o.displayName));
  if (!o.email.empty()) {
    a.line("Email change to {} requested; an admin has to approve it.", o.email);
    a.line("Check it with `nolt account email-requests`.");
  }
  return {};
}

// Files a request and deletes nothing itself; the account stays until an admin approves, and
// runAccountRequests shows how the request stands.
Status runDeleteRequest(app& a) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  if (auto st = (*c)->Post("/v1/auth/deletion-request", {{"confirm", true}}); !st) return st;
  if (auto st = a.emitJSON(json{{"requested", true}}); !st) return st;
  a.line("Deletion requested. An admin has to approve it.");
  a.line("Check it with `nolt account requests`.");
  return {};
}

// A row value as text for a table cell: strings as they are, numbers in decimal.
std::string cell(const json& row, std::string_view key) {
  auto it = row.find(key);
  // A missing key and a null both give an empty cell. A row that is not an object does too,
  // because find on it returns end().
  if (it == row.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  // A number 42 becomes the text 42 and a boolean becomes true or false; an array or object would
  // appear as compact JSON.
  return it->dump();
}

// The user's own request rows: re-emitted with the record's keys in its order, null staying null
// as the server sent it, and shown as a table in the same order.
template <fields::Tabled Row>
Status showOwnRequests(app& a, const json& rows, const std::vector<std::string>& headers,
                       std::string_view none) {
  // The record type fixes the columns at compile time. The headers passed in must have the same
  // number and order as these keys, since nothing here matches them up.
  static constexpr auto keys = fields::keysOf<Row>();
  // An answer that is not an array counts as zero rows. In the JSON its requests stay null,
  // whereas an empty array gives an empty list.
  const std::size_t count = rows.is_array() ? rows.size() : 0;
  ordered_json out;
  out["count"] = count;
  out["requests"] = nullptr;
  if (rows.is_array()) {
    out["requests"] = ordered_json::array();
    for (const auto& row : rows) {
      ordered_json r = ordered_json::object();
      for (std::string_view k : keys) {
        const std::string key(k);
        // The contains test must come first, because reading a missing key from a const object is
        // undefined in nlohmann::json. A key that is absent becomes null, so each row sent out has
        // the full set of keys.
        r[key] = row.is_object() && row.contains(key) ? row[key] : json(nullptr);
      }
      out["requests"].push_back(std::move(r));
    }
  }
  if (auto st = a.emitJSON(out); !st) return st;
  if (count == 0) {
    a.line("{}", none);
    return {};
  }
  std::vector<std::vector<std::string>> table;
  // A count above zero proves that rows is an array, so the loop needs no second check.
  for (const auto& row : rows) {
    std::vector<std::string>& cells = table.emplace_back();
    for (std::string_view k : keys)
      cells.push_back(cell(row, k));
  }
  a.table(headers, table);
  return {};
}

// This endpoint answers with the array of rows itself, so the answer is handed on as it came.
Status runAccountRequests(app& a) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  json rows;
  if (auto st = (*c)->Get("/v1/auth/deletion-requests/mine", &rows); !st) return st;
  return showOwnRequests<api::OwnDeletionRequest>(a, rows, {"ID", "STATUS", "REQUESTED"},
                                                  "No deletion requests.");
}

Status runEmailRequests(app& a) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/auth/email-change-requests/mine", &answer); !st) return st;
  // Here the rows sit under a requests key, unlike in the deletion list. An answer without that
  // key turns into null, which showOwnRequests reports as no requests.
  const json rows = answer.is_object() && answer.contains("requests") ? answer["requests"] : json();
  return showOwnRequests<api::OwnEmailRequest>(a, rows, {"ID", "STATUS", "PROPOSED", "REQUESTED"},
                                               "No email-change requests.");
}

}  // namespace

// The option values are held by shared pointers because the lambdas outlive this function: one
// lambda binds the flags to them, the other reads them when the command runs.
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
        fs.String("email", &login->email, "", "your account's email address (required)");
        fs.Bool("password-stdin", &login->passwordStdin, false,
                "read the password from stdin instead of prompting");
      },
      [login](app& a) { return runLogin(a, *login); }));
  out.push_back(leaf(
      "logout", "Forget the stored session (and optionally end it on the server).",
      "nolt logout [--everywhere]",
      [logout](FlagSet& fs) {
        fs.Bool("everywhere", logout.get(), false, "also end every other session for this account");
      },
      [logout](app& a) { return runLogout(a, *logout); }));
  out.push_back(leaf("whoami", "Show who the stored session belongs to, per the server.",
                     "nolt whoami", nullptr, runWhoami));
  out.push_back(leaf(
      "redeem", "Accept an invite: set the password for a new account.",
      "nolt redeem <invite-token> [--password-stdin]",
      [redeem](FlagSet& fs) {
        fs.Bool("password-stdin", redeem.get(), false,
                "read the new password from stdin instead of prompting");
      },
      [redeem](app& a) { return runRedeem(a, *redeem); }));
  out.push_back(commandGroup(
      "password", "Your own password.",
      {leaf(
          "change", "Change your password.", "nolt password change",
          [passwordChange](FlagSet& fs) {
            // Declaring the flag lets runPasswordChange refuse it with an explanation of what to
            // do instead.
            fs.Bool("password-stdin", passwordChange.get(), false,
                    "not accepted: the current password must be typed at a terminal");
          },
          [passwordChange](app& a) { return runPasswordChange(a, *passwordChange); })}));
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
          [profile](app& a) { return runProfileSet(a, *profile); })}));
  out.push_back(commandGroup("account", "Your own account: deletion and email-change requests.",
                             {leaf("delete-request", "Ask an admin to delete your account.",
                                   "nolt account delete-request", nullptr, runDeleteRequest),
                              leaf("requests", "Show your own deletion requests.",
                                   "nolt account requests", nullptr, runAccountRequests),
                              leaf("email-requests", "Show your own email-change requests.",
                                   "nolt account email-requests", nullptr, runEmailRequests)}));
  return out;
}

}  // namespace nolt::cli
