// "/v1/clients" and "/v1/admin/clients...": the client directory. Every signed-in user reads
// it (a quotation input names its client by code); only admins change it.

#include "clients.h"

#include <nlohmann/json.hpp>

#include "reply.h"
#include "routes.h"
#include "util/text.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

Result<std::string> requiredText(std::string_view key, std::string_view value) {
  std::string_view trimmed = trimSpace(value);
  if (trimmed.empty()) {
    return failure(httpError(422, "invalid_input", fmt::format("{} must not be empty", key)));
  }
  return std::string(trimmed);
}

}  // namespace

std::vector<Client> Clients::list() const {
  std::lock_guard lock(mu_);
  std::vector<Client> out;
  for (const auto& [id, c] : clients_)
    out.push_back(c);
  std::sort(out.begin(), out.end(),
            [](const Client& a, const Client& b) { return a.code < b.code; });
  return out;
}

std::optional<Client> Clients::find(int64_t id) const {
  std::lock_guard lock(mu_);
  auto it = clients_.find(id);
  if (it == clients_.end()) return std::nullopt;
  return it->second;
}

std::optional<Client> Clients::findByCode(int code) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, c] : clients_) {
    if (c.code == code) return c;
  }
  return std::nullopt;
}

Status Clients::withClient(int64_t code, const std::function<Status(const Client&)>& fn) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, c] : clients_) {
    if (c.code == code) return fn(c);
  }
  return failure(httpError(422, "invalid_input", fmt::format("no client has code {}", code)));
}

Result<Client> Clients::add(int64_t code, std::string_view name, std::string_view address) {
  if (code < kMinClientCode || code > kMaxClientCode) {
    return failure(httpError(422, "invalid_input",
                             fmt::format("code must be between {} and {}, got {}", kMinClientCode,
                                         kMaxClientCode, code)));
  }
  auto cleanName = requiredText("name", name);
  if (!cleanName) return failure(cleanName.error());
  auto cleanAddress = requiredText("address", address);
  if (!cleanAddress) return failure(cleanAddress.error());

  std::lock_guard lock(mu_);
  for (const auto& [id, c] : clients_) {
    if (c.code == code) {
      return failure(
          httpError(409, "conflict", fmt::format("code {} is already used by {}", code, c.name)));
    }
  }
  Client c{nextId_++, static_cast<int>(code), std::move(*cleanName), std::move(*cleanAddress)};
  clients_[c.id] = c;
  return c;
}

Result<Client> Clients::edit(int64_t id, const std::optional<std::string>& name,
                             const std::optional<std::string>& address) {
  std::optional<std::string> cleanName, cleanAddress;
  if (name) {
    auto v = requiredText("name", *name);
    if (!v) return failure(v.error());
    cleanName = std::move(*v);
  }
  if (address) {
    auto v = requiredText("address", *address);
    if (!v) return failure(v.error());
    cleanAddress = std::move(*v);
  }
  std::lock_guard lock(mu_);
  auto it = clients_.find(id);
  if (it == clients_.end()) {
    return failure(httpError(404, "not_found", fmt::format("no client with id {}", id)));
  }
  if (cleanName) it->second.name = std::move(*cleanName);
  if (cleanAddress) it->second.primaryAddress = std::move(*cleanAddress);
  return it->second;
}

Status Clients::remove(int64_t id, const std::function<int64_t(int64_t)>& quotationCount) {
  std::lock_guard lock(mu_);
  auto it = clients_.find(id);
  if (it == clients_.end()) {
    return failure(httpError(404, "not_found", fmt::format("no client with id {}", id)));
  }
  if (int64_t n = quotationCount(id); n > 0) {
    return failure(httpError(409, "conflict",
                             fmt::format("client {} has {} quotation{}; it cannot be removed",
                                         it->second.code, n, n == 1 ? "" : "s")));
  }
  clients_.erase(it);
  return {};
}

namespace {

json clientJson(const Client& c, int64_t quotationCount) {
  json j = {{"id", c.id}, {"code", c.code}, {"name", c.name}, {"primaryAddress", c.primaryAddress}};
  if (quotationCount > 0) j["quotationCount"] = quotationCount;
  return j;
}

Result<Reply> listClients(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  std::map<int64_t, int64_t> counts = state.quotations.countsByClient();
  json rows = json::array();
  for (const Client& c : state.clients.list())
    rows.push_back(clientJson(c, counts[c.id]));
  return ok({{"clients", rows}});
}

Result<Reply> addClient(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto code = intField(*body, "code");
  if (!code) return failure(code.error());
  auto name = stringField(*body, "name");
  if (!name) return failure(name.error());
  auto address = stringField(*body, "address");
  if (!address) return failure(address.error());
  auto c = state.clients.add(*code, *name, *address);
  if (!c) return failure(c.error());
  return created(clientJson(*c, 0));
}

Result<Reply> editClient(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto name = optionalStringField(*body, "name");
  if (!name) return failure(name.error());
  auto address = optionalStringField(*body, "address");
  if (!address) return failure(address.error());
  if (!*name && !*address) {
    return failure(httpError(422, "invalid_input", "nothing to change; send name and/or address"));
  }
  auto c = state.clients.edit(*id, *name, *address);
  if (!c) return failure(c.error());
  return ok(clientJson(*c, state.quotations.countsByClient()[c->id]));
}

Result<Reply> removeClient(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto st = state.clients.remove(
      *id, [&state](int64_t clientId) { return state.quotations.countForClient(clientId); });
  if (!st) return failure(st.error());
  return noContent();
}

}  // namespace

void registerClients(httplib::Server& server, State& state) {
  server.Get("/v1/clients", handle(state, listClients));
  server.Post("/v1/admin/clients", handle(state, addClient));
  server.Patch(R"(/v1/admin/clients/(\d+))", handle(state, editClient));
  server.Delete(R"(/v1/admin/clients/(\d+))", handle(state, removeClient));
}

}  // namespace nolt::devserver
