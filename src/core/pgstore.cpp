/*
 * Reads clients and the company's record, units and labels from PostgreSQL through a bounded pool
 * of connections. A getter takes the pool from poolOrError and gives withReadTx a lambda, which
 * runs in a read-only transaction on a borrowed connection; destroying the lease hands that
 * connection back. Threads share the pool's idle list, open count and closed flag under one mutex,
 * and a condition variable wakes those waiting. InstallStoreSchema stands apart: it opens a
 * connection of its own and needs no store.
 */
#include "core/pgstore.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "core/pgerror.h"

namespace nolt::core {
namespace {

Result<std::unique_ptr<pqxx::connection>> connectTo(const std::string& dsn) {
  try {
    return std::make_unique<pqxx::connection>(dsn);
  } catch (const std::exception& e) {
    return failure(pgError(e));
  }
}

}  // namespace

// At most `size` connections, opened when first needed and kept for the next read. A
// connection that broke is dropped when it comes back, and a new one opened in its place.
class PgStore::Pool {
 public:
  // A size of 0 is raised to 1, because open_ < 0 is false for an unsigned count and borrow would
  // then wait until the pool is closed.
  Pool(std::string dsn, size_t size) : dsn_(std::move(dsn)), size_(size < 1 ? 1 : size) {}

  // A borrowed connection, handed back when it goes out of scope.
  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<pqxx::connection> conn)
        : pool_(pool), conn_(std::move(conn)) {}
    ~Lease() { pool_.giveBack(std::move(conn_)); }
    // Deleting the copy also rules out moving, so one lease hands its connection back exactly
    // once; borrow returns it in a unique_ptr for that reason.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    pqxx::connection& operator*() { return *conn_; }

   private:
    Pool& pool_;
    std::unique_ptr<pqxx::connection> conn_;
  };

  // Prefers an idle connection to opening one. With size 4 and all four lent, open_ is 4 and idle_
  // is empty, so a fifth caller blocks until it is notified and finds a connection, a free place
  // or a closed pool.
  Result<std::unique_ptr<Lease>> borrow() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return closed_ || !idle_.empty() || open_ < size_; });
    if (closed_) return failure(Error("Postgres store is not initialized"));
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return std::make_unique<Lease>(*this, std::move(conn));
    }
    // The place is counted before the mutex is released, so other threads cannot push the pool
    // past size_ while this one connects, and they need not wait for that connection attempt.
    ++open_;
    lock.unlock();
    auto conn = connectTo(dsn_);
    if (!conn) {
      // The reserved place is given up again and one waiter woken to use it; without this, each
      // failed attempt would shrink the pool for good.
      lock.lock();
      --open_;
      ready_.notify_one();
      return failure(conn.error());
    }
    return std::make_unique<Lease>(*this, std::move(*conn));
  }

  void close() {
    // Declared outside the locked block, so the connections are destroyed after the mutex is
    // released.
    std::vector<std::unique_ptr<pqxx::connection>> dropped;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      // Only idle connections leave the count here; lent ones are subtracted in giveBack once
      // their lease ends.
      open_ -= idle_.size();
      dropped.swap(idle_);
    }
    // Every waiter has to wake, see closed_ and fail, so notify_one would not do.
    ready_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

 private:
  void giveBack(std::unique_ptr<pqxx::connection> conn) {
    std::unique_ptr<pqxx::connection> dropped;
    {
      std::lock_guard lock(mu_);
      // The pool may have been closed, or the connection lost, while it was lent. Dropping it
      // lowers open_, which lets borrow open a replacement if the pool is still open.
      if (closed_ || !conn || !conn->is_open()) {
        dropped = std::move(conn);
        --open_;
      } else {
        idle_.push_back(std::move(conn));
      }
    }
    ready_.notify_one();
  }

  const std::string dsn_;
  const size_t size_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  size_t open_ = 0;  // idle and lent
  bool closed_ = false;
};

namespace {

// Runs `read` in a read-only transaction on a borrowed connection, turning the library's
// exceptions into errors.
template <class T, class Fn>
Result<T> withReadTx(PgStore::Config const& config, auto& pool, Fn&& read) {
  // The lease is declared before the transaction and so outlives it: the transaction has ended
  // before another thread can get the connection. `read` must not start another read on the same
  // store, since with a pool of one it would wait for the lease held here.
  auto lease = pool.borrow();
  if (!lease) return failure(lease.error());
  try {
    // The stars unwrap the Result, the unique_ptr and the Lease in turn. The transaction is never
    // committed, as a read has nothing to keep.
    pqxx::read_transaction tx(***lease);
    auto trace = [&](const std::string& sql) -> const std::string& {
      if (config.Tracer) config.Tracer(sql);
      return sql;
    };
    return read(tx, trace);
  } catch (const std::exception& e) {
    return failure(pgError(e));
  }
}

}  // namespace

// config_ is declared before pool_ in the class, so it is already filled when the pool copies its
// DSN and size; swapping the members would break this.
PgStore::PgStore(Config config)
    : config_(std::move(config)), pool_(std::make_unique<Pool>(config_.DSN, config_.PoolSize)) {}

// Defined here because destroying the unique_ptr needs the complete Pool type, which the header
// only declares.
PgStore::~PgStore() = default;

Result<std::shared_ptr<PgStore>> PgStore::Open(Config config) {
  if (config.Schema.find('\0') != std::string::npos) {
    return failure(Error("open Postgres store: the schema name holds a NUL character"));
  }
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<PgStore> store(new PgStore(std::move(config)));
  // One connection now, so a wrong address or password shows at start and not at the first
  // quotation; it stays in the pool.
  auto lease = store->pool_->borrow();
  if (!lease) return failure(wrap(lease.error(), "open Postgres store"));
  return store;
}

void PgStore::Close() {
  pool_->close();
}

std::string PgStore::configSchema() const {
  return config_.Schema.empty() ? std::string("public") : config_.Schema;
}

// The pool may still be closed just after this check; borrow tests closed_ again under the lock
// and fails with the same message.
Result<PgStore::Pool*> PgStore::poolOrError() const {
  if (!pool_ || pool_->closed()) return failure(Error("Postgres store is not initialized"));
  return pool_.get();
}

Result<CustomerRecord> PgStore::GetCustomerByCode(uint8_t code) {
  auto notFound = [code] { return failure(errorf("customer code {} not found", code)); };
  auto pool = poolOrError();
  if (!pool) return failure(pool.error());
  const std::string schema = quoteIdentifier(configSchema());
  // A schema name cannot be a bound parameter, so it goes into the text quoted, while the code is
  // bound as $1. LIMIT 1 keeps the subquery to one row, and COALESCE gives an empty address when
  // none is primary.
  const std::string sql = fmt::format(
      "SELECT c.legal_name, COALESCE((SELECT a.address FROM {0}.customer_addresses a "
      "WHERE a.customer_id = c.id AND a.is_primary LIMIT 1), '') "
      "FROM {0}.customers c WHERE c.customer_code = $1",
      schema);
  auto record = withReadTx<CustomerRecord>(
      config_, **pool, [&](pqxx::read_transaction& tx, auto trace) -> Result<CustomerRecord> {
        pqxx::result rows = tx.exec_params(trace(sql), static_cast<int>(code));
        if (rows.empty() || rows[0][0].is_null()) return failure(Error("no such client"));
        return CustomerRecord{rows[0][0].as<std::string>(), rows[0][1].as<std::string>("")};
      });
  if (!record) return notFound();
  return record;
}

Result<CompanyProfile> PgStore::GetCompanyProfile() {
  auto pool = poolOrError();
  if (!pool) return failure(pool.error());
  // The logo's size stands in for its bytes: only whether there is one matters here.
  const std::string sql = fmt::format(
      "SELECT legal_name, address, phone, email, tax_id, logo_path, "
      "COALESCE(octet_length(logo_bytes), 0), logo_mime, currency, canonical_uom, "
      "theme_q_deep, theme_q_accent, theme_q_soft, theme_q_ink, "
      "theme_p_deep, theme_p_accent, theme_p_soft, theme_p_ink "
      "FROM {}.company_profile WHERE id = $1",
      quoteIdentifier(configSchema()));
  auto profile = withReadTx<CompanyProfile>(
      config_, **pool, [&](pqxx::read_transaction& tx, auto trace) -> Result<CompanyProfile> {
        pqxx::result rows = tx.exec_params(trace(sql), 1);
        if (rows.empty()) return failure(Error("no company record"));
        const pqxx::row& r = rows[0];
        // Columns are read by position, so the select list and these indexes must change together;
        // NULL becomes an empty text. Columns 5 and 7, logo_path and logo_mime, are not copied.
        auto text = [&](int i) { return r[i].as<std::string>(""); };
        CompanyProfile p;
        p.LegalName = text(0);
        p.Address = text(1);
        p.Phone = text(2);
        p.Email = text(3);
        p.TaxID = text(4);
        p.HasLogo = r[6].as<int64_t>(0) > 0;
        p.Currency = text(8);
        p.CanonicalUoM = text(9);
        p.ThemeQDeep = text(10);
        p.ThemeQAccent = text(11);
        p.ThemeQSoft = text(12);
        p.ThemeQInk = text(13);
        p.ThemePDeep = text(14);
        p.ThemePAccent = text(15);
        p.ThemePSoft = text(16);
        p.ThemePInk = text(17);
        return p;
      });
  if (!profile) return failure(wrap(profile.error(), "get company profile"));
  return profile;
}

Result<std::map<std::string, std::string>> PgStore::GetCompanyUnits() {
  using Units = std::map<std::string, std::string>;
  auto pool = poolOrError();
  if (!pool) return failure(pool.error());
  const std::string sql =
      fmt::format("SELECT value, label, sort_order FROM {}.company_uom ORDER BY sort_order, id",
                  quoteIdentifier(configSchema()));
  // Set inside the lambda and checked after it, so a bad row is reported as a scan error and not
  // as a failed query.
  Status scan;
  auto units = withReadTx<Units>(config_, **pool,
                                 [&](pqxx::read_transaction& tx, auto trace) -> Result<Units> {
                                   Units out;
                                   for (const pqxx::row& r : tx.exec_params(trace(sql))) {
                                     std::string value, label;
                                     if (!r[0].to(value) || !r[1].to(label)) {
                                       scan = failure(Error("a unit without value or label"));
                                       return out;
                                     }
                                     // The map sorts by value, so the query's order only settles
                                     // duplicates: the row with the later sort_order, then id,
                                     // wins.
                                     out[value] = label;
                                   }
                                   return out;
                                 });
  if (!units) return failure(wrap(units.error(), "get company units"));
  if (!scan) return failure(wrap(scan.error(), "scan company unit"));
  return units;
}

Result<vocab::labels::DocumentLabels> PgStore::GetCompanyLabels() {
  using Overrides = std::map<std::string, std::string>;
  auto pool = poolOrError();
  if (!pool) return failure(pool.error());
  const std::string sql =
      fmt::format("SELECT key, value FROM {}.company_labels", quoteIdentifier(configSchema()));
  Status scan;
  auto overrides = withReadTx<Overrides>(
      config_, **pool, [&](pqxx::read_transaction& tx, auto trace) -> Result<Overrides> {
        Overrides out;
        for (const pqxx::row& r : tx.exec_params(trace(sql))) {
          std::string key, value;
          if (!r[0].to(key) || !r[1].to(value)) {
            // `to` returns false for NULL, so one such row fails the whole call and the labels
            // gathered so far are discarded.
            scan = failure(Error("a label without key or value"));
            return out;
          }
          out[key] = value;
        }
        return out;
      });
  if (!overrides) return failure(wrap(overrides.error(), "get company labels"));
  if (!scan) return failure(wrap(scan.error(), "scan company label"));
  return vocab::labels::ResolveOverrides(*overrides);
}

// For example, a"b becomes "a""b", so the inner quote does not end the identifier.
std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

Status InstallStoreSchema(const PgStore::Config& config) {
  const std::string schema = quoteIdentifier(config.Schema.empty() ? "public" : config.Schema);
  if (config.Schema.find('\0') != std::string::npos) {
    return failure(Error("install Postgres schema: the schema name holds a NUL character"));
  }
  auto conn = connectTo(config.DSN);
  if (!conn) return failure(wrap(conn.error(), "install Postgres schema"));
  try {
    // All steps share one transaction: the advisory lock and SET LOCAL last until it ends, and an
    // exception before commit rolls everything back.
    pqxx::work tx(**conn);
    // Two servers starting on one empty database must not both create the tables.
    tx.exec("SELECT pg_advisory_xact_lock(4242001)");
    tx.exec("CREATE SCHEMA IF NOT EXISTS " + schema);
    // Unqualified names in the statements that follow now resolve to this schema.
    tx.exec("SET LOCAL search_path TO " + schema);
    tx.exec(std::string(StoreSchemaSQL()));
    tx.commit();
  } catch (const std::exception& e) {
    return failure(wrap(pgError(e), "install Postgres schema"));
  }
  return {};
}

}  // namespace nolt::core
