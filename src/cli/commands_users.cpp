/*
 * Runs the admin commands on staff accounts, from listing and creating them to deleting them.
 * Handlers check arguments and flags first, then take the client, send the request and report, so
 * a usage mistake is caught before the server is asked. An account can be named by id or address:
 * userArg tells which without a request, and userID turns an address into an id through findUser.
 * runAdd and runReset both get their token from issueInvite and show it with printToken. runRemove
 * departs from the pattern, since its lookups depend on whether a question will be asked.
 */
#include <functional>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/display.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt::cli {

using api::listField;
using api::User;
using api::userFrom;
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct UserAddOpts {
  std::string email, name, role;
};

// Two flags instead of one, so that passing neither and passing both can each be told from a real
// choice.
struct UserActiveOpts {
  bool enable = false;
  bool disable = false;
};

// The invite token is what the command is run for, so it is printed even with --quiet (as the
// bare token, for a script); losing it would cost the admin a second reset.
void printToken(app& a, const std::vector<std::string>& block, const std::string& token) {
  // Both callers have handed the token to emitJSON by now, and plain text beside the object would
  // spoil the output for a parser.
  if (a.asJSON) return;
  if (a.quiet) {
    a.out << visible(token) << '\n';
    return;
  }
  for (const auto& line : block)
    a.out << visible(line) << '\n';
}

Result<std::string> issueInvite(api::Client& c, int64_t id) {
  json answer;
  if (auto st = c.Post(fmt::format("/v1/admin/users/{}/reset", id), {}, &answer); !st) {
    return failure(st.error());
  }
  auto invite = api::readAnswer<api::Invite>(answer, "the invite");
  if (!invite) return failure(invite.error());
  // An empty token is an error here, so a success always has something to show. runAdd leans on
  // this: there an empty token can only mean that issuing failed.
  if (invite->Token.empty()) return failure(Error("read server response: the invite has no token"));
  return invite->Token;
}

// The first account of the account list that `match` takes; nullopt when none does.
Result<std::optional<User>> findUser(api::Client& c,
                                     const std::function<bool(const User&)>& match) {
  json answer;
  if (auto st = c.Get("/v1/admin/users", &answer); !st) return failure(st.error());
  auto list = listField(answer, "users", "account list");
  if (!list) return failure(list.error());
  for (const auto& row : *list) {
    auto u = userFrom(row);
    // A row that can't be read ends the search with an error, even if a later row would match.
    // Rows after the match are not read.
    if (!u) return failure(u.error());
    if (match(*u)) return std::optional<User>(std::move(*u));
  }
  return std::optional<User>();
}

// An account as a command names it: its id, or its e-mail address (ids are numbers, so an
// argument with an "@" can only be an address).
struct UserArg {
  // Meaningful only while email is empty. For an address it is a filler 0, and userID must supply
  // the real id.
  int64_t id = 0;
  std::string email;
};

// Read before any request: anything but an address is parseID's usage error.
Result<UserArg> userArg(app& a, std::string_view arg) {
  // The trimmed address still holds at least the @, so email is never empty here and userID can
  // tell the two kinds apart by it.
  if (arg.find('@') != std::string_view::npos) return UserArg{0, std::string(trimSpace(arg))};
  auto id = a.parseID("user id", arg);
  if (!id) return failure(id.error());
  return UserArg{*id, {}};
}

// The id of the account `u` names, an address looked up in the account list (in any letter
// case); an address no account has exits 4.
Result<int64_t> userID(api::Client& c, const UserArg& u) {
  // A numeric id comes back unchecked, so one that no account has shows up only at a later
  // request.
  if (u.email.empty()) return u.id;
  const std::string wanted = toLower(u.email);
  auto found =
      findUser(c, [&](const User& each) { return toLower(trimSpace(each.Email)) == wanted; });
  if (!found) return failure(found.error());
  if (!*found) {
    return failure(Error::withPayload(
        fmt::format("no account has the address {}; 'nolt users list' shows them",
                    quotePrefix(u.email, 80)),
        ExitCoder{4}));
  }
  return (*found)->ID;
}

Status runList(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/admin/users", &answer); !st) return st;
  auto list = listField(answer, "users", "account list");
  if (!list) return failure(list.error());
  std::vector<User> users;
  // The rows are kept twice, as JSON and as records for the table. Both are complete before
  // anything is printed, so a bad row yields an error and no partial list.
  ordered_json rows = ordered_json::array();
  for (const auto& row : *list) {
    auto u = userFrom(row);
    if (!u) return failure(u.error());
    // Must come before the move on the next line, which may empty the record.
    rows.push_back(toJson(*u));
    users.push_back(std::move(*u));
  }
  // Runs before the empty check, so JSON output for no accounts is a count of 0 and an empty
  // array.
  if (auto st = a.emitJSON(ordered_json{{"count", users.size()}, {"users", rows}}); !st) {
    return st;
  }
  if (users.empty()) {
    a.line("No accounts.");
    return {};
  }
  std::vector<std::vector<std::string>> table;
  for (const auto& u : users) {
    // The two flags are independent: a disabled account that must still change its password reads
    // "disabled, invite pending".
    std::string state = u.IsActive ? "active" : "disabled";
    if (u.MustChangePassword) state += ", invite pending";
    table.push_back({std::to_string(u.ID), u.Email, u.DisplayName, u.Role, state,
                     u.LastLoginAt.empty() ? "never" : u.LastLoginAt});
  }
  a.table({"ID", "EMAIL", "NAME", "ROLE", "STATE", "LAST SIGN-IN"}, table);
  return {};
}

Status runAdd(app& a, const UserAddOpts& opts) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  if (trimSpace(opts.email).empty() || trimSpace(opts.name).empty()) {
    return failure(usagef(a.cmd, "--email and --name are both required"));
  }
  if (opts.role != "staff" && opts.role != "admin") {
    return failure(
        usagef(a.cmd, fmt::format("--role must be staff or admin, got {}", quote(opts.role))));
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  json body = {{"displayName", opts.name}, {"email", opts.email}, {"role", opts.role}};
  if (auto st = (*c)->Post("/v1/admin/users", body, &answer); !st) return st;
  auto user = userFrom(answer);
  if (!user) return failure(user.error());
  // The account exists from here on; a failed invite is reported, not turned into a failure.
  std::string token;
  // A failed invite leaves token empty and does not fail the command, so JSON output then carries
  // an empty inviteToken and a script must test for it.
  if (auto issued = issueInvite(**c, user->ID); issued) {
    token = std::move(*issued);
  } else {
    a.warn("the account was created but the invite token could not be issued: {}",
           issued.error().message());
    a.warn("run '{}' to get one",
           commandLine({"nolt", "users", "reset", std::to_string(user->ID)}));
  }
  if (auto st = a.emitJSON(json{{"displayName", user->DisplayName},
                                {"email", user->Email},
                                {"id", user->ID},
                                {"inviteToken", token},
                                {"role", user->Role}});
      !st) {
    return st;
  }
  a.field("Created", fmt::format("{} ({}, id {})", user->Email, user->Role, user->ID));
  if (!token.empty()) {
    printToken(a,
               {"", "Invite token (give it to them; it expires):", "  " + token, "",
                "They accept it with:", "  nolt redeem " + token},
               token);
  }
  return {};
}

Status runRole(app& a) {
  if (auto st = a.requireArgs(2, "a user id and a role (staff or admin)"); !st) return st;
  auto named = userArg(a, a.args[0]);
  if (!named) return failure(named.error());
  const std::string& role = a.args[1];
  if (role != "staff" && role != "admin") {
    return failure(
        usagef(a.cmd, fmt::format("the role must be staff or admin, got {}", quote(role))));
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  auto id = userID(**c, *named);
  if (!id) return failure(id.error());
  // No answer is read, so the report below repeats the role that was asked for, not one the server
  // sent back.
  if (auto st = (*c)->Patch(fmt::format("/v1/admin/users/{}/role", *id), json{{"role", role}});
      !st) {
    return st;
  }
  if (auto st = a.emitJSON(json{{"id", *id}, {"role", role}}); !st) return st;
  a.line("User {} is now {}.", *id, role);
  return {};
}

Status runActive(app& a, const UserActiveOpts& opts) {
  if (auto st = a.requireArgs(1, "a user id"); !st) return st;
  // Equal values cover both mistakes: false and false when neither flag is given, true and true
  // when both are. After this, enable alone carries the choice, and --disable sends active as
  // false.
  if (opts.enable == opts.disable) {
    return failure(usagef(a.cmd, "pass exactly one of --enable or --disable"));
  }
  auto named = userArg(a, a.args[0]);
  if (!named) return failure(named.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  auto id = userID(**c, *named);
  if (!id) return failure(id.error());
  if (auto st =
          (*c)->Patch(fmt::format("/v1/admin/users/{}/active", *id), json{{"active", opts.enable}});
      !st) {
    return st;
  }
  if (auto st = a.emitJSON(json{{"id", *id}, {"isActive", opts.enable}}); !st) return st;
  a.line("User {} is {}.", *id, opts.enable ? "enabled" : "disabled");
  return {};
}

Status runReset(app& a) {
  if (auto st = a.requireArgs(1, "a user id"); !st) return st;
  auto named = userArg(a, a.args[0]);
  if (!named) return failure(named.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  auto id = userID(**c, *named);
  if (!id) return failure(id.error());
  auto token = issueInvite(**c, *id);
  // Unlike in runAdd, a failed invite fails the command, since issuing it is all the command does.
  if (!token) return failure(token.error());
  if (auto st = a.emitJSON(json{{"id", *id}, {"inviteToken", *token}}); !st) return st;
  printToken(a, {fmt::format("Invite token for user {} (expires):", *id), "  " + *token}, *token);
  a.note("They accept it with `nolt redeem <token>`. You never choose their password.");
  return {};
}

// email is the new address. The account to change comes from the argument, which may itself be an
// address: the present one.
Status runEmail(app& a, const std::string& email) {
  if (auto st = a.requireArgs(1, "a user id"); !st) return st;
  if (trimSpace(email).empty()) return failure(usagef(a.cmd, "--email is required"));
  auto named = userArg(a, a.args[0]);
  if (!named) return failure(named.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  auto id = userID(**c, *named);
  if (!id) return failure(id.error());
  json answer;
  if (auto st = (*c)->Patch(fmt::format("/v1/admin/users/{}/email", *id), json{{"email", email}},
                            &answer);
      !st) {
    return st;
  }
  auto change = api::readAnswer<api::AddressChange>(answer, "the address change");
  if (!change) return failure(change.error());
  if (auto st = a.emitJSON(fields::write(*change)); !st) return st;
  a.line("{} is now {}.", change->PreviousEmail, change->Email);
  a.note(
      "This is the admin path: it applies immediately, without the queue an email change request "
      "goes through.");
  return {};
}

// "user 4 (ana@example.com)": the account as its owner signs in with it.
Result<std::string> userSubject(app& a, int64_t id) {
  auto c = a.client();
  if (!c) return failure(c.error());
  // Searches the list even when runRemove has just found the id from an address; that second fetch
  // lets the prompt name the account as the server has it.
  auto u = findUser(**c, [&](const User& u) { return u.ID == id; });
  if (!u) return failure(u.error());
  if (*u) return fmt::format("user {} ({})", id, (*u)->Email);
  return failure(Error::withPayload(
      fmt::format("no user has id {}; 'nolt users list' shows the ids", id), ExitCoder{4}));
}

Status runRemove(app& a) {
  if (auto st = a.requireArgs(1, "a user id"); !st) return st;
  auto named = userArg(a, a.args[0]);
  if (!named) return failure(named.error());
  std::string subject =
      named->email.empty() ? fmt::format("user {}", named->id) : quote(named->email);
  // Still 0 for an address. Only the lookup below gives the real id, so the delete must not be
  // reached without it; a run that skips the lookup has to end at confirm.
  int64_t id = named->id;
  // An address is looked up only when the question can be put or is skipped, so a run that will
  // be refused makes no request.
  if (!named->email.empty() && (a.assumeYes || a.willAsk())) {
    auto c = a.client();
    if (!c) return failure(c.error());
    auto found = userID(**c, *named);
    if (!found) return failure(found.error());
    id = *found;
    subject = fmt::format("user {}", id);
  }
  // The account is described only when the question will be put. Otherwise a wrong id is left for
  // the delete request to report.
  if (a.willAsk()) {
    auto described = userSubject(a, id);
    if (!described) return failure(described.error());
    subject = *described;
  }
  // Anything but a success ends the run before the delete, so this has to stay ahead of it.
  if (auto st = a.confirm(fmt::format("Permanently delete {}? Their account cannot be "
                                      "restored; disable it instead if this is temporary.",
                                      subject));
      !st) {
    return st;
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  if (auto st = (*c)->Delete(fmt::format("/v1/admin/users/{}", id)); !st) return st;
  if (auto st = a.emitJSON(json{{"removed", id}}); !st) return st;
  a.line("Deleted user {}.", id);
  return {};
}

}  // namespace

std::vector<command> usersCommands() {
  // Each options object is shared by the lambda that registers its flags and the one that runs the
  // command, so it outlives this function and carries the parsed values from one to the other.
  // Commands without flags pass nullptr instead.
  auto add = std::make_shared<UserAddOpts>();
  auto active = std::make_shared<UserActiveOpts>();
  auto email = std::make_shared<std::string>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "users", "Staff accounts (admin).",
      {leaf("list", "List every account.", "nolt users list", nullptr, runList),
       leaf(
           "add", "Create an account and print its invite token (admin).",
           fmt::format("nolt users add --email {} --name \"Their Name\" [--role staff|admin]",
                       kExampleEmail),
           [add](FlagSet& fs) {
             fs.String("email", &add->email, "", "their email address (required)");
             fs.String("name", &add->name, "", "the name shown beside their work (required)");
             // The default passes the role check in runAdd, so leaving the flag out makes a staff
             // account.
             fs.String("role", &add->role, "staff", "staff or admin");
           },
           [add](app& a) { return runAdd(a, *add); }),
       leaf("role", "Change an account's role (admin).", "nolt users role <id> staff|admin",
            nullptr, runRole),
       leaf(
           "active", "Enable or disable an account (admin).",
           "nolt users active <id> --enable|--disable",
           [active](FlagSet& fs) {
             fs.Bool("enable", &active->enable, false, "let them sign in again");
             fs.Bool("disable", &active->disable, false,
                     "block them from signing in, keeping their account");
           },
           [active](app& a) { return runActive(a, *active); }),
       leaf("reset", "Issue a fresh invite token, so an account can set its own password (admin).",
            "nolt users reset <id>", nullptr, runReset),
       leaf(
           "email", "Change an account's email address outright (admin).",
           fmt::format("nolt users email <id> --email {}", kExampleEmail),
           [email](FlagSet& fs) {
             // get() lends the parser a raw pointer; the copy held by the run lambda keeps the
             // string alive until the command has read it.
             fs.String("email", email.get(), "", "the new address (required)");
           },
           [email](app& a) { return runEmail(a, *email); }),
       leaf("rm", "Permanently delete an account (admin).", "nolt users rm <id>", nullptr,
            runRemove)}));
  return out;
}

}  // namespace nolt::cli
