// "/v1/clients" and "/v1/admin/clients...": the client directory. Every signed-in user reads
// it (a quotation input names its client by code); only admins change it.

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "routes.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

// The caller supplies quotationCount because a Client row doesn't hold it. The values fill
// ClientRecord by position, so their order here must follow that struct's fields.
json clientJson(const Client& c, int64_t quotationCount) {
  return fields::write<json>(
      api::ClientRecord{c.id, c.code, c.name, c.primaryAddress, quotationCount});
}

// Reads the counts and then the directory, with no lock held across both, so a count can be
// slightly older than the client row it is shown beside.
Result<Reply> listClients(State& state, const httplib::Request&, const Account*) {
  std::map<int64_t, int64_t> counts = state.quotations.countsByClient();
  auto clients = state.clients->list();
  if (!clients) return failure(clients.error());
  json rows = json::array();
  // counts[c.id] adds a zero for an id the map lacks, so a client without quotations is still
  // listed, with 0.
  for (const Client& c : *clients)
    rows.push_back(clientJson(c, counts[c.id]));
  return ok({{"clients", rows}});
}

// Checks the fields in the order code, name, address and answers with the first failure. The
// range, blank-text and duplicate-code checks are left to add.
Result<Reply> addClient(State& state, const httplib::Request& req, const Account*) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto code = intField(*body, "code");
  if (!code) return failure(code.error());
  auto name = stringField(*body, "name");
  if (!name) return failure(name.error());
  auto address = stringField(*body, "address");
  if (!address) return failure(address.error());
  auto c = state.clients->add(*code, *name, *address);
  if (!c) return failure(c.error());
  // The id was assigned just now, so the count is given as 0 without asking state.quotations.
  return created(clientJson(*c, 0));
}

Result<Reply> editClient(State& state, const httplib::Request& req, const Account*) {
  // Group 1 is the (\d+) of the route's pattern, so the patterns in kRoutes and this index must
  // change together.
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto name = optionalStringField(*body, "name");
  if (!name) return failure(name.error());
  auto address = optionalStringField(*body, "address");
  if (!address) return failure(address.error());
  // Each value is a Result around an optional: the failures have returned above, and an optional
  // holding nothing means that field stays as it is. With both empty, edit would have nothing to
  // write.
  if (!*name && !*address) {
    return failure(httpError(422, "invalid_input", "nothing to change; send name and/or address"));
  }
  auto c = state.clients->edit(*id, *name, *address);
  if (!c) return failure(c.error());
  return ok(clientJson(*c, state.quotations.countsByClient()[c->id]));
}

Result<Reply> removeClient(State& state, const httplib::Request& req, const Account*) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  // The count goes in as a function, not a number, so that remove can ask for it after it has
  // locked the directory and found the client. A number worked out here could be out of date by
  // then.
  auto st = state.clients->remove(
      *id, [&state](int64_t clientId) { return state.quotations.countForClient(clientId); });
  if (!st) return failure(st.error());
  return noContent();
}

constexpr Route kRoutes[] = {
    {Method::Get, "/v1/clients", Access::SignedIn, listClients},
    {Method::Post, "/v1/admin/clients", Access::Admin, addClient},
    {Method::Patch, R"(/v1/admin/clients/(\d+))", Access::Admin, editClient},
    {Method::Delete, R"(/v1/admin/clients/(\d+))", Access::Admin, removeClient},
};

}  // namespace

// The span points into kRoutes, which has static storage, so callers may keep it for the life of
// the program.
std::span<const Route> clientRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
