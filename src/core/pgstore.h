// The company database on PostgreSQL: the Store a server-side session reads clients and the
// company identity from. The command line never opens one; servers and tests open it from a
// connection string and a schema name they are configured with.
//
// Thread-safe: each read borrows one connection of the pool for its statement, so several
// tasks may read at once, up to the pool's size; the rest wait for a connection.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/store.h"
#include "util/error.h"

namespace nolt::core {

class PgStore final : public Store {
 public:
  struct Config {
    // A libpq connection string or URI. It may hold a password, so no message repeats it.
    std::string DSN;
    // The schema that holds the tables; "public" when empty.
    std::string Schema;
    // The most connections open at once; at least one.
    size_t PoolSize = 4;
    // Called with the text of every statement before it runs (never with its values).
    std::function<void(std::string_view statement)> Tracer;
  };

  // Opens the pool and one connection to prove the configuration. Fails with "open Postgres
  // store: ..." when the database cannot be reached, and for a schema name holding a NUL.
  [[nodiscard]] static Result<std::shared_ptr<PgStore>> Open(Config config);

  ~PgStore() override;
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  Result<CustomerRecord> GetCustomerByCode(uint8_t code) override;
  Result<CompanyProfile> GetCompanyProfile() override;
  Result<std::map<std::string, std::string>> GetCompanyUnits() override;
  Result<vocab::labels::DocumentLabels> GetCompanyLabels() override;

  // Closes every connection. Later reads fail with "Postgres store is not initialized"; reads
  // already running finish on the connection they hold.
  void Close();

  // The schema the statements name: the configured one, or "public".
  std::string configSchema() const;

 private:
  class Pool;
  explicit PgStore(Config config);

  // The pool, or "Postgres store is not initialized" once closed.
  [[nodiscard]] Result<Pool*> poolOrError() const;

  Config config_;
  std::unique_ptr<Pool> pool_;
};

// `name` as a double-quoted SQL identifier, each double quote inside it doubled.
std::string quoteIdentifier(std::string_view name);

// Creates the schema named in `config` when missing and in it the store's tables (the
// statements of pgschema.sql), in one transaction; tables that exist are left as they are.
// Fails with "install Postgres schema: ...".
[[nodiscard]] Status InstallStoreSchema(const PgStore::Config& config);

// The statements InstallStoreSchema runs.
std::string_view StoreSchemaSQL();

}  // namespace nolt::core
