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

void Clients::useDatabase(std::shared_ptr<Database> db) {
  std::lock_guard lock(mu_);
  db_ = std::move(db);
  clients_.clear();
}

Result<std::vector<Client>> Clients::select(std::string_view where, int64_t key) const {
  std::vector<Client> out;
  const std::string sql = fmt::format(
      "SELECT c.id, c.customer_code, c.legal_name, COALESCE((SELECT a.address FROM "
      "{0}.customer_addresses a WHERE a.customer_id = c.id AND a.is_primary LIMIT 1), '') "
      "FROM {0}.customers c {1} ORDER BY c.customer_code",
      db_->table(), where);
  auto st = db_->transact([&](pqxx::work& tx) -> Status {
    pqxx::result rows = where.empty() ? tx.exec(sql) : tx.exec_params(sql, key);
    for (const pqxx::row& r : rows) {
      out.push_back(
          {r[0].as<int64_t>(), r[1].as<int>(), r[2].as<std::string>(), r[3].as<std::string>("")});
    }
    return {};
  });
  if (!st) return failure(st.error());
  return out;
}

Result<std::vector<Client>> Clients::list() const {
  std::lock_guard lock(mu_);
  if (db_) return select("", 0);
  std::vector<Client> out;
  for (const auto& [id, c] : clients_)
    out.push_back(c);
  std::sort(out.begin(), out.end(),
            [](const Client& a, const Client& b) { return a.code < b.code; });
  return out;
}

Result<std::optional<Client>> Clients::find(int64_t id) const {
  std::lock_guard lock(mu_);
  if (db_) {
    auto rows = select("WHERE c.id = $1", id);
    if (!rows) return failure(rows.error());
    if (rows->empty()) return std::optional<Client>();
    return std::optional<Client>(rows->front());
  }
  auto it = clients_.find(id);
  if (it == clients_.end()) return std::optional<Client>();
  return std::optional<Client>(it->second);
}

namespace {

std::optional<Client> byCode(const std::map<int64_t, Client>& clients, int64_t code) {
  for (const auto& [id, c] : clients) {
    if (c.code == code) return c;
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<Client>> Clients::findByCode(int code) const {
  std::lock_guard lock(mu_);
  if (db_) {
    auto rows = select("WHERE c.customer_code = $1", code);
    if (!rows) return failure(rows.error());
    if (rows->empty()) return std::optional<Client>();
    return std::optional<Client>(rows->front());
  }
  return byCode(clients_, code);
}

Status Clients::withClient(int64_t code, const std::function<Status(const Client&)>& fn) const {
  std::lock_guard lock(mu_);
  std::optional<Client> c;
  if (db_) {
    auto rows = select("WHERE c.customer_code = $1", code);
    if (!rows) return failure(rows.error());
    if (!rows->empty()) c = rows->front();
  } else {
    c = byCode(clients_, code);
  }
  if (!c) {
    return failure(httpError(422, "invalid_input", fmt::format("no client has code {}", code)));
  }
  return fn(*c);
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
  auto taken = [code](const std::string& holder) {
    return failure(
        httpError(409, "conflict", fmt::format("code {} is already used by {}", code, holder)));
  };
  if (db_) {
    Client c{0, static_cast<int>(code), std::move(*cleanName), std::move(*cleanAddress)};
    std::optional<std::string> holder;
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      pqxx::result same = tx.exec_params(
          fmt::format("SELECT legal_name FROM {}.customers WHERE customer_code = $1", db_->table()),
          code);
      if (!same.empty()) {
        holder = same[0][0].as<std::string>();
        return {};
      }
      c.id = tx.exec_params1(fmt::format("INSERT INTO {}.customers (customer_code, legal_name) "
                                         "VALUES ($1, $2) RETURNING id",
                                         db_->table()),
                             code, c.name)[0]
                 .as<int64_t>();
      tx.exec_params(fmt::format("INSERT INTO {}.customer_addresses (customer_id, address, "
                                 "is_primary) VALUES ($1, $2, true)",
                                 db_->table()),
                     c.id, c.primaryAddress);
      return {};
    });
    if (!st) return failure(st.error());
    if (holder) return taken(*holder);
    return c;
  }
  if (auto other = byCode(clients_, code)) return taken(other->name);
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
  auto unknown = [id] {
    return failure(httpError(404, "not_found", fmt::format("no client with id {}", id)));
  };
  std::lock_guard lock(mu_);
  if (db_) {
    bool found = false;
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      const std::string& t = db_->table();
      found =
          !tx.exec_params(fmt::format("SELECT 1 FROM {}.customers WHERE id = $1 FOR UPDATE", t), id)
               .empty();
      if (!found) return {};
      if (cleanName) {
        tx.exec_params(fmt::format("UPDATE {}.customers SET legal_name = $2 WHERE id = $1", t), id,
                       *cleanName);
      }
      if (cleanAddress) {
        pqxx::result changed =
            tx.exec_params(fmt::format("UPDATE {}.customer_addresses SET address = $2 "
                                       "WHERE customer_id = $1 AND is_primary",
                                       t),
                           id, *cleanAddress);
        if (changed.affected_rows() == 0) {
          tx.exec_params(fmt::format("INSERT INTO {}.customer_addresses (customer_id, address, "
                                     "is_primary) VALUES ($1, $2, true)",
                                     t),
                         id, *cleanAddress);
        }
      }
      return {};
    });
    if (!st) return failure(st.error());
    if (!found) return unknown();
    auto rows = select("WHERE c.id = $1", id);
    if (!rows) return failure(rows.error());
    if (rows->empty()) return unknown();
    return rows->front();
  }
  auto it = clients_.find(id);
  if (it == clients_.end()) return unknown();
  if (cleanName) it->second.name = std::move(*cleanName);
  if (cleanAddress) it->second.primaryAddress = std::move(*cleanAddress);
  return it->second;
}

Status Clients::remove(int64_t id, const std::function<int64_t(int64_t)>& quotationCount) {
  std::lock_guard lock(mu_);
  std::optional<Client> c;
  if (db_) {
    auto rows = select("WHERE c.id = $1", id);
    if (!rows) return failure(rows.error());
    if (!rows->empty()) c = rows->front();
  } else if (auto it = clients_.find(id); it != clients_.end()) {
    c = it->second;
  }
  if (!c) return failure(httpError(404, "not_found", fmt::format("no client with id {}", id)));
  if (int64_t n = quotationCount(id); n > 0) {
    return failure(httpError(409, "conflict",
                             fmt::format("client {} has {} quotation{}; it cannot be removed",
                                         c->code, n, n == 1 ? "" : "s")));
  }
  if (db_) {
    // The addresses go with the client (ON DELETE CASCADE).
    return db_->transact([&](pqxx::work& tx) -> Status {
      tx.exec_params(fmt::format("DELETE FROM {}.customers WHERE id = $1", db_->table()), id);
      return {};
    });
  }
  clients_.erase(id);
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
  auto clients = state.clients.list();
  if (!clients) return failure(clients.error());
  json rows = json::array();
  for (const Client& c : *clients)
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
