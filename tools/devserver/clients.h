// The client directory: the companies quotations are addressed to, each under a two-digit code
// that every quote number carries.
//
// Kept in memory, or in the server's database once useDatabase is called. Thread-safe: every
// method takes the store's lock. Failures are errors with an HttpFailure payload (reply.h); a
// database failure is a 500 refusal.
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

#include "database.h"
#include "util/error.h"

namespace nolt::devserver {

inline constexpr int kMinClientCode = 1;
inline constexpr int kMaxClientCode = 99;

struct Client {
  int64_t id = 0;
  int code = 0;
  std::string name;
  std::string primaryAddress;
};

class Clients {
 public:
  // From now on the clients are the rows of `db` (customers and their primary addresses).
  // The clients held in memory so far are dropped.
  void useDatabase(std::shared_ptr<Database> db);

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

 private:
  // The database's rows matching `where` (a condition on customers c, parameter $1 = key).
  Result<std::vector<Client>> select(std::string_view where, int64_t key) const;

  mutable std::mutex mu_;
  std::shared_ptr<Database> db_;
  std::map<int64_t, Client> clients_;
  int64_t nextId_ = 1;
};

}  // namespace nolt::devserver
