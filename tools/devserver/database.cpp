/*
 * Opens the server's PostgreSQL access and runs its transactions over a single connection. Open
 * installs the tables before it opens the core's store and the server's own connection. transact
 * then serves one caller at a time and turns exceptions into 500 errors, while an error returned
 * by the callback passes through unchanged.
 */
#include "database.h"

#include <exception>

#include "core/pgerror.h"
#include "reply.h"

namespace nolt::devserver {

namespace {

Error databaseFailure(const std::exception& e) {
  Error cause = core::pgError(e);
  return Error::withCauseAndPayload(fmt::format("database: {}", cause.message()), cause,
                                    HttpFailure{500, "internal"});
}

}  // namespace

Result<std::shared_ptr<Database>> Database::Open(std::string dsn, std::string schema) {
  core::PgStore::Config config{dsn, schema, 4, {}};
  if (auto st = core::InstallStoreSchema(config); !st) return failure(st.error());
  auto store = core::PgStore::Open(config);
  if (!store) return failure(store.error());
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<Database> db(new Database());
  db->dsn_ = std::move(dsn);
  db->schema_ = std::move(schema);
  db->quotedSchema_ = core::quoteIdentifier(db->schema_);
  db->store_ = std::move(*store);
  try {
    db->conn_ = std::make_unique<pqxx::connection>(db->dsn_);
    db->dbname_ = db->conn_->dbname();
  } catch (const std::exception& e) {
    return failure(wrap(core::pgError(e), "open the server's database connection"));
  }
  return db;
}

Status Database::transact(const std::function<Status(pqxx::work&)>& fn) {
  // Held while `fn` runs, so `fn` must not call transact again: the mutex is not recursive.
  std::lock_guard lock(mu_);
  try {
    if (!conn_ || !conn_->is_open()) conn_ = std::make_unique<pqxx::connection>(dsn_);
    pqxx::work tx(*conn_);
    Status st = fn(tx);
    if (!st) return st;  // the transaction rolls back as it goes
    tx.commit();
    return {};
  } catch (const std::exception& e) {
    return failure(databaseFailure(e));
  }
}

}  // namespace nolt::devserver
