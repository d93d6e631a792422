/*
 * Keeps the directory's rows in a map keyed by id and supplies the row operations that
 * ClientStore's public methods call. Those methods lock and check first, so nothing here locks,
 * trims or tests a code's range. Clients are returned as copies, which stay usable after the lock
 * is released. An unknown id or code gives an empty optional, not an error.
 */
#include <algorithm>

#include "clients_store.h"

namespace nolt::devserver {

Result<std::vector<Client>> MemoryClientStore::selectAll() const {
  std::vector<Client> out;
  for (const auto& [id, c] : clients_)
    out.push_back(c);
  // The map runs by id, so the order by code has to be made here.
  std::sort(out.begin(), out.end(),
            [](const Client& a, const Client& b) { return a.code < b.code; });
  return out;
}

Result<std::optional<Client>> MemoryClientStore::selectById(int64_t id) const {
  auto it = clients_.find(id);
  if (it == clients_.end()) return std::optional<Client>();
  return std::optional<Client>(it->second);
}

Result<std::optional<Client>> MemoryClientStore::selectByCode(int64_t code) const {
  for (const auto& [id, c] : clients_) {
    if (c.code == code) return std::optional<Client>(c);
  }
  return std::optional<Client>();
}

Result<Client> MemoryClientStore::insert(int code, std::string name, std::string address) {
  for (const auto& [id, c] : clients_) {
    if (c.code == code) return failure(codeTaken(code, c.name));
  }
  // nextId_ only grows, so the id of an erased client is not given out again.
  Client c{nextId_++, code, std::move(name), std::move(address)};
  clients_[c.id] = c;
  return c;
}

Result<std::optional<Client>> MemoryClientStore::update(int64_t id,
                                                        const std::optional<std::string>& name,
                                                        const std::optional<std::string>& address) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return std::optional<Client>();
  if (name) it->second.name = *name;
  if (address) it->second.primaryAddress = *address;
  return std::optional<Client>(it->second);
}

Status MemoryClientStore::erase(int64_t id) {
  clients_.erase(id);
  return {};
}

}  // namespace nolt::devserver
