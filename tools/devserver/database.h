// The server's PostgreSQL database (--database): the tables of the core's store, installed at
// start, one connection for the server's own reads and writes, and the core's store for
// pricing, which reads the same rows.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <pqxx/pqxx>

#include "core/pgstore.h"
#include "util/error.h"

namespace nolt::devserver {

class Database {
 public:
  // Installs the tables in `schema` when missing and connects. Fails with the database's
  // message (never the connection string, which may hold a password).
  [[nodiscard]] static Result<std::shared_ptr<Database>> Open(std::string dsn, std::string schema);

  // The schema as a quoted identifier, ready for statement texts.
  const std::string& table() const { return quotedSchema_; }
  const std::string& schema() const { return schema_; }
  const std::string& dsn() const { return dsn_; }
  // The name of the database the connection string leads to.
  const std::string& databaseName() const { return dbname_; }

  // The core's store over the same database.
  std::shared_ptr<core::PgStore> store() const { return store_; }

  // Runs `fn` in one transaction on the server's connection, one caller at a time, and
  // commits when it succeeds. A database failure becomes a 500 refusal with the database's
  // message, and its SQLSTATE stays findable (core::pgState); a lost connection is opened
  // again for the next caller.
  [[nodiscard]] Status transact(const std::function<Status(pqxx::work&)>& fn);

 private:
  Database() = default;

  std::string dsn_;
  std::string schema_;
  std::string quotedSchema_;
  std::string dbname_;
  std::shared_ptr<core::PgStore> store_;
  std::mutex mu_;
  std::unique_ptr<pqxx::connection> conn_;
};

}  // namespace nolt::devserver
