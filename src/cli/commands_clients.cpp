/*
 * Lists, adds, edits and removes entries of the client directory held by the server. Each command
 * checks its arguments first, then obtains the API client, sends its request and turns the answer
 * into typed records before printing. JSON output is emitted ahead of the text for people, and a
 * failure there ends the command. Removal also reads the directory when a question is going to be
 * asked, so that the question can name the client. Options for add and edit live in shared objects
 * that the flag callbacks fill and the run callbacks read.
 */
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/helpers.h"
#include "util/text.h"

namespace nolt::cli {

using api::clientFrom;
using api::ClientRecord;
using api::listField;
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The zero default for code lies outside the accepted range, so leaving out --code is caught by
// the same test in runAdd as a bad value.
struct ClientAddOpts {
  int64_t code = 0;
  std::string name;
  std::string address;
};

// An empty string means the flag was not given; runEdit leaves such a field out of the request.
struct ClientEditOpts {
  std::string name;
  std::string address;
};

// Converts every row before printing anything, so one malformed record fails the command instead
// of leaving a partial list.
Status runList(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/clients", &answer); !st) return st;
  auto list = listField(answer, "clients", "client list");
  if (!list) return failure(list.error());
  std::vector<ClientRecord> clients;
  // The ordered array is filled alongside the records, because the JSON output needs the full rows
  // while the table uses a few fields.
  ordered_json rows = ordered_json::array();
  for (const auto& row : *list) {
    auto client = clientFrom(row);
    if (!client) return failure(client.error());
    rows.push_back(toJson(*client));
    clients.push_back(std::move(*client));
  }
  if (auto st = a.emitJSON(ordered_json{{"clients", rows}}); !st) return st;
  if (clients.empty()) {
    a.line("No clients yet.");
    return {};
  }
  std::vector<std::vector<std::string>> table;
  for (const auto& cl : clients) {
    // Only the table shortens the address, to 54; the JSON rows above carry it whole.
    table.push_back(
        {std::to_string(cl.Code), std::to_string(cl.ID), cl.Name, truncate(cl.PrimaryAddress, 54)});
  }
  a.table({"CODE", "ID", "NAME", "ADDRESS"}, table);
  return {};
}

Status runAdd(app& a, const ClientAddOpts& opts) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  if (opts.code < 1 || opts.code > 99) {
    return failure(usagef(
        a.cmd, "--code must be between 1 and 99; it is printed inside every quotation number"));
  }
  if (opts.name.empty()) return failure(usagef(a.cmd, "--name is required"));
  // Trimming serves the test alone: an address made of spaces is refused, but an accepted one is
  // sent exactly as typed.
  if (trimSpace(opts.address).empty()) {
    return failure(
        usagef(a.cmd, "--address is required: it prints under the name on every quotation"));
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  json body = {{"address", opts.address}, {"code", opts.code}, {"name", opts.name}};
  json answer;
  if (auto st = (*c)->Post("/v1/admin/clients", body, &answer); !st) return st;
  auto client = clientFrom(answer);
  if (!client) return failure(client.error());
  if (auto st = a.emitJSON(toJson(*client)); !st) return st;
  a.line("Added client {}: {}", client->Code, client->Name);
  return {};
}

// Sends a partial update. The id is the server's number from the ID column of the list, not the
// two-digit client code.
Status runEdit(app& a, const ClientEditOpts& opts) {
  if (auto st = a.requireArgs(1, "a client id"); !st) return st;
  auto id = a.parseID("client id", a.args[0]);
  if (!id) return failure(id.error());
  if (opts.name.empty() && opts.address.empty()) {
    return failure(usagef(a.cmd, "nothing to change; pass --name and/or --address"));
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  // Starts from an empty object so that only the given fields are named: with just --name, the
  // body holds "name" and no "address" key.
  json body = json::object();
  if (!opts.name.empty()) body["name"] = opts.name;
  if (!opts.address.empty()) body["address"] = opts.address;
  json answer;
  if (auto st = (*c)->Patch(fmt::format("/v1/admin/clients/{}", *id), body, &answer); !st) {
    return st;
  }
  auto client = clientFrom(answer);
  if (!client) return failure(client.error());
  if (auto st = a.emitJSON(toJson(*client)); !st) return st;
  a.line("Updated client {}: {}", client->Code, client->Name);
  return {};
}

// "client 8 (PT Hex, code 16)": the id is the server's, while people know a client by its code,
// so the question shows both before anything is removed.
Result<std::string> clientSubject(app& a, int64_t id) {
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/clients", &answer); !st) return failure(st.error());
  auto list = listField(answer, "clients", "client list");
  if (!list) return failure(list.error());
  // The whole directory is fetched and searched for the id; a malformed row met before the match
  // ends the search with an error.
  for (const auto& row : *list) {
    auto client = clientFrom(row);
    if (!client) return failure(client.error());
    if (client->ID == id) {
      return fmt::format("client {} ({}, code {})", id, client->Name, client->Code);
    }
  }
  // The payload makes the process exit with status 4, which sets a missing client apart from a
  // usage error, whose status is 2.
  return failure(Error::withPayload(
      fmt::format("no client has id {}; 'nolt clients list' shows the ids", id), ExitCoder{4}));
}

// Asks before it deletes: a failed status from confirm returns before the DELETE request is made.
Status runRemove(app& a) {
  if (auto st = a.requireArgs(1, "a client id"); !st) return st;
  auto id = a.parseID("client id", a.args[0]);
  if (!id) return failure(id.error());
  std::string subject = fmt::format("client {}", *id);
  // The lookup costs an extra request, so it is made only when someone will read the question.
  // Otherwise the plain "client 8" form is used and an unknown id is left for the server to
  // answer.
  if (a.willAsk()) {
    auto named = clientSubject(a, *id);
    if (!named) return failure(named.error());
    subject = *named;
  }
  if (auto st =
          a.confirm(fmt::format("Remove {}? A client with quotations cannot be removed.", subject));
      !st) {
    return st;
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  if (auto st = (*c)->Delete(fmt::format("/v1/admin/clients/{}", *id)); !st) return st;
  if (auto st = a.emitJSON(json{{"removed", *id}}); !st) return st;
  a.line("Removed client {}.", *id);
  return {};
}

}  // namespace

// A null flags callback, as for list and rm, means the command has no flags of its own. Add and
// edit have separate option objects, so their equally named flags do not share values.
std::vector<command> clientsCommands() {
  auto add = std::make_shared<ClientAddOpts>();
  auto edit = std::make_shared<ClientEditOpts>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "clients", "The client directory.",
      {leaf("list", "List the clients you can quote.", "nolt clients list", nullptr, runList),
       leaf(
           "add", "Add a client to the directory (admin).",
           "nolt clients add --code 7 --name \"PT Example\" --address \"Jl. Example 1, Jakarta\"",
           [add](FlagSet& fs) {
             fs.Int("code", &add->code, 0,
                    "two-digit client code, unique and permanent (required)");
             fs.String("name", &add->name, "", "legal name as it should print (required)");
             fs.String("address", &add->address, "", "address as it should print (required)");
           },
           [add](app& a) { return runAdd(a, *add); }),
       leaf(
           "edit", "Change a client's name or address (admin).",
           "nolt clients edit <id> [--name \"...\"] [--address \"...\"]",
           [edit](FlagSet& fs) {
             fs.String("name", &edit->name, "", "new legal name");
             fs.String("address", &edit->address, "", "new address");
           },
           [edit](app& a) { return runEdit(a, *edit); }),
       leaf("rm", "Remove a client from the directory (admin).", "nolt clients rm <id>", nullptr,
            runRemove)}));
  return out;
}

}  // namespace nolt::cli
