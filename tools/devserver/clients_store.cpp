/*
 * Checks what callers ask and holds the lock around the row operations that the derived stores
 * supply. Text is trimmed and the range of a new code checked before locking, so a refused value
 * doesn't wait for the mutex. Each public method locks mu_ once and then calls only the private
 * virtual functions. The mutex is not recursive, so a function passed to withClient or remove must
 * not call this store again, or it would deadlock. An empty optional becomes a refusal here,
 * except in find and findByCode, which pass it on.
 */
#include "clients_store.h"

#include <algorithm>

#include "reply.h"
#include "util/text.h"

namespace nolt::devserver {

namespace {

// Returns the trimmed text as its own string, so "  Harbour Road 5 " is stored as "Harbour Road
// 5". `key` serves only to name the field in the refusal.
Result<std::string> requiredText(std::string_view key, std::string_view value) {
  std::string_view trimmed = trimSpace(value);
  if (trimmed.empty()) {
    return failure(httpError(422, "invalid_input", fmt::format("{} must not be empty", key)));
  }
  return std::string(trimmed);
}

}  // namespace

Error ClientStore::codeTaken(int64_t code, std::string_view holder) {
  return httpError(409, "conflict", fmt::format("code {} is already used by {}", code, holder));
}

Result<std::vector<Client>> ClientStore::list() const {
  std::lock_guard lock(mu_);
  return selectAll();
}

Result<std::optional<Client>> ClientStore::find(int64_t id) const {
  std::lock_guard lock(mu_);
  return selectById(id);
}

Result<std::optional<Client>> ClientStore::findByCode(int code) const {
  std::lock_guard lock(mu_);
  return selectByCode(code);
}

Status ClientStore::withClient(int64_t code, const std::function<Status(const Client&)>& fn) const {
  std::lock_guard lock(mu_);
  auto c = selectByCode(code);
  if (!c) return failure(c.error());
  if (!*c) {
    return failure(httpError(422, "invalid_input", fmt::format("no client has code {}", code)));
  }
  // The Client is a local copy, so fn must not keep the reference after it returns. Its Status is
  // passed on unchanged.
  return fn(**c);
}

Result<Client> ClientStore::add(int64_t code, std::string_view name, std::string_view address) {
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
  // The cast to int loses nothing, as code was found to be within 1..99 above. Whether the code is
  // free is decided by insert, under the lock.
  return insert(static_cast<int>(code), std::move(*cleanName), std::move(*cleanAddress));
}

Result<Client> ClientStore::edit(int64_t id, const std::optional<std::string>& name,
                                 const std::optional<std::string>& address) {
  // These stay empty for a value the caller left out, which tells update to keep the stored one.
  // Both are checked before anything is written, so a blank address also stops a valid new name.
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
  auto changed = update(id, cleanName, cleanAddress);
  if (!changed) return failure(changed.error());
  if (!*changed)
    return failure(httpError(404, "not_found", fmt::format("no client with id {}", id)));
  return std::move(**changed);
}

Status ClientStore::remove(int64_t id, const std::function<int64_t(int64_t)>& quotationCount) {
  std::lock_guard lock(mu_);
  auto c = selectById(id);
  if (!c) return failure(c.error());
  if (!*c) return failure(httpError(404, "not_found", fmt::format("no client with id {}", id)));
  // With n = 1 the message reads "has 1 quotation", with n = 2 "has 2 quotations". It names the
  // client by code, not by id.
  if (int64_t n = quotationCount(id); n > 0) {
    return failure(httpError(409, "conflict",
                             fmt::format("client {} has {} quotation{}; it cannot be removed",
                                         (*c)->code, n, n == 1 ? "" : "s")));
  }
  return erase(id);
}

}  // namespace nolt::devserver
