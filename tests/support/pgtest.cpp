#include "pgtest.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <fstream>

#include <fmt/format.h>
#include <pqxx/pqxx>

namespace nolt::testing {

namespace {

// The socket directory of the running throwaway server, from the state file CTest names.
std::string serverDir(std::string& error) {
  const char* state = std::getenv("NOLT_PG_STATE");
  if (!state || !*state) {
    error = "NOLT_PG_STATE is not set: run this test through ctest, which starts the database";
    return "";
  }
  std::ifstream in(state);
  std::string dir;
  if (!std::getline(in, dir) || dir.empty()) {
    error = fmt::format("no throwaway database server is recorded in {}", state);
  }
  return dir;
}

}  // namespace

std::string pgQuoteValue(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

TestDatabase::TestDatabase() {
  static std::atomic<int> counter = 0;
  std::string dir = serverDir(error_);
  if (!error_.empty()) return;
  server_ = fmt::format("host={} user=nolt dbname=postgres", pgQuoteValue(dir));
  name_ = fmt::format("nolt_test_{}_{}", getpid(), counter++);
  dsn_ = fmt::format("host={} user=nolt dbname={}", pgQuoteValue(dir), name_);
  try {
    pqxx::connection conn(server_);
    pqxx::nontransaction tx(conn);
    // Copying the template's files is faster than logging them for a database this small.
    tx.exec("CREATE DATABASE " + tx.quote_name(name_) + " STRATEGY = FILE_COPY");
  } catch (const std::exception& e) {
    error_ = fmt::format("create the test database: {}", e.what());
  }
}

TestDatabase::~TestDatabase() {
  if (!error_.empty()) return;
  try {
    pqxx::connection conn(server_);
    pqxx::nontransaction tx(conn);
    tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(name_) + " WITH (FORCE)");
  } catch (const std::exception&) {
    // The whole cluster goes when the run ends.
  }
}

void TestDatabase::exec(const std::string& sql) const {
  pqxx::connection conn(dsn_);
  pqxx::work tx(conn);
  tx.exec(sql);
  tx.commit();
}

}  // namespace nolt::testing
