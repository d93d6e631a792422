// The throwaway PostgreSQL server that CTest starts for the tests that need one (scripts/
// pg-cluster, the "postgres" fixture). A test without it fails: it never skips quietly.
#pragma once

#include <string>

namespace nolt::testing {

// A database of its own on the throwaway server, so test programs running side by side never
// see each other's rows; dropped when the object goes away.
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // Whether the database exists; when not, error() says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The connection string of this database.
  const std::string& dsn() const { return dsn_; }
  const std::string& name() const { return name_; }

  // Runs `sql` (several statements may follow each other) in one transaction; throws the
  // database library's exception on failure, which fails the test that called it.
  void exec(const std::string& sql) const;

 private:
  std::string server_;  // connection string of the server's maintenance database
  std::string name_;
  std::string dsn_;
  std::string error_;
};

// A libpq connection-string value in single quotes, with quotes and backslashes escaped.
std::string pgQuoteValue(const std::string& value);

}  // namespace nolt::testing
