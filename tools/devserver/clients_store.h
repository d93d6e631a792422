// The client directory: the companies quotations are addressed to, each under a two-digit code
// that every quote number carries.
//
// One interface, kept in memory (MemoryClientStore) or in the server's database (pgClientStore),
// chosen once at start-up. The checks on what a caller asks and the store's lock live in the
// interface's own methods, so both keep them alike; an implementation only reads and writes
// rows. Thread-safe. Failures are errors with an HttpFailure payload (reply.h); a database
// failure is a 500 refusal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace nolt::devserver {

class Database;

inline constexpr int kMinClientCode = 1;
inline constexpr int kMaxClientCode = 99;

struct Client {
  int64_t id = 0;
  int code = 0;
  std::string name;
  std::string primaryAddress;
};

class ClientStore {
 public:
  virtual ~ClientStore() = default;

  // Every client, by code.
  [[nodiscard]] Result<std::vector<Client>> list() const;
  [[nodiscard]] Result<std::optional<Client>> find(int64_t id) const;
  [[nodiscard]] Result<std::optional<Client>> findByCode(int code) const;

  // Runs `fn` with the client that has `code` while holding the store's lock, so the client
  // cannot be removed before `fn` is done; 422 "no client has code <code>" when none has it.
  [[nodiscard]] Status withClient(int64_t code,
                                  const std::function<Status(const Client&)>& fn) const;

  // A new client. 422 for a code outside 1..99 or a name or address that is blank after
  // trimming; 409 when another client has the code.
  [[nodiscard]] Result<Client> add(int64_t code, std::string_view name, std::string_view address);

  // Replaces the name and/or the address (the code never changes: it is printed inside filed
  // quote numbers). 404 for an unknown id, 422 for a value that is blank after trimming.
  [[nodiscard]] Result<Client> edit(int64_t id, const std::optional<std::string>& name,
                                    const std::optional<std::string>& address);

  // Removes the client. 404 for an unknown id; 409 when `quotationCount(id)` is not zero. The
  // count is asked under this store's lock, so a client cannot gain a quotation while it goes.
  [[nodiscard]] Status remove(int64_t id, const std::function<int64_t(int64_t)>& quotationCount);

 protected:
  // The 409 refusal of add, for an implementation that finds the code taken by `holder`.
  static Error codeTaken(int64_t code, std::string_view holder);

 private:
  // The rows themselves, called with the store's lock held and with checked, trimmed values.
  virtual Result<std::vector<Client>> selectAll() const = 0;  // by code
  virtual Result<std::optional<Client>> selectById(int64_t id) const = 0;
  virtual Result<std::optional<Client>> selectByCode(int64_t code) const = 0;
  // codeTaken when another client has the code.
  virtual Result<Client> insert(int code, std::string name, std::string address) = 0;
  // The changed client; nullopt when there is none with that id.
  virtual Result<std::optional<Client>> update(int64_t id, const std::optional<std::string>& name,
                                               const std::optional<std::string>& address) = 0;
  virtual Status erase(int64_t id) = 0;

  mutable std::mutex mu_;
};

// The directory of a server without a database; empty at first.
class MemoryClientStore final : public ClientStore {
 private:
  Result<std::vector<Client>> selectAll() const override;
  Result<std::optional<Client>> selectById(int64_t id) const override;
  Result<std::optional<Client>> selectByCode(int64_t code) const override;
  Result<Client> insert(int code, std::string name, std::string address) override;
  Result<std::optional<Client>> update(int64_t id, const std::optional<std::string>& name,
                                       const std::optional<std::string>& address) override;
  Status erase(int64_t id) override;

  std::map<int64_t, Client> clients_;
  int64_t nextId_ = 1;
};

// The directory as the rows of `db` (customers and their primary addresses).
std::unique_ptr<ClientStore> pgClientStore(std::shared_ptr<Database> db);

}  // namespace nolt::devserver
