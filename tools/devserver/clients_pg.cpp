// The client directory in PostgreSQL: a client is a row of customers with its primary row of
// customer_addresses.

#include "clients_store.h"
#include "database.h"

namespace nolt::devserver {

namespace {

// Does each row operation through Database::transact. The lambdas can return only a Status, so
// rows, ids and flags leave them through captured locals, which are read once the Status has been
// checked. The lock in ClientStore covers callers of this object alone; other connections to the
// database are held off only by what the SQL itself locks.
class PgClientStore final : public ClientStore {
 public:
  explicit PgClientStore(std::shared_ptr<Database> db) : db_(std::move(db)) {}

 private:
  // The rows matching `where` (a condition on customers c, parameter $1 = key).
  Result<std::vector<Client>> select(std::string_view where, int64_t key) const {
    // `where` becomes part of the SQL text, so it must be a constant written in this class; the
    // caller's value travels apart from it as $1. selectById(7) passes "WHERE c.id = $1" with key
    // 7.
    std::vector<Client> out;
    // LIMIT 1 keeps the subquery to the single value PostgreSQL allows there, and COALESCE turns a
    // client without a primary address into an empty string, so the client is still listed.
    const std::string sql = fmt::format(
        "SELECT c.id, c.customer_code, c.legal_name, COALESCE((SELECT a.address FROM "
        "{0}.customer_addresses a WHERE a.customer_id = c.id AND a.is_primary LIMIT 1), '') "
        "FROM {0}.customers c {1} ORDER BY c.customer_code",
        db_->table(), where);
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      // Without a condition the statement has no $1, and PostgreSQL rejects a parameter the
      // statement doesn't use, so key is left out.
      pqxx::result rows = where.empty() ? tx.exec(sql) : tx.exec_params(sql, key);
      for (const pqxx::row& r : rows) {
        out.push_back(
            {r[0].as<int64_t>(), r[1].as<int>(), r[2].as<std::string>(), r[3].as<std::string>("")});
      }
      return {};
    });
    if (!st) return failure(st.error());
    return out;
  }

  // Reduces the matching rows to the first one. No match is a success holding an empty optional,
  // which keeps an absent client apart from a database failure.
  Result<std::optional<Client>> selectOne(std::string_view where, int64_t key) const {
    auto rows = select(where, key);
    if (!rows) return failure(rows.error());
    if (rows->empty()) return std::optional<Client>();
    return std::optional<Client>(rows->front());
  }

  // The 0 is a filler: select ignores key when the condition is empty.
  Result<std::vector<Client>> selectAll() const override { return select("", 0); }

  Result<std::optional<Client>> selectById(int64_t id) const override {
    return selectOne("WHERE c.id = $1", id);
  }

  Result<std::optional<Client>> selectByCode(int64_t code) const override {
    return selectOne("WHERE c.customer_code = $1", code);
  }

  Result<Client> insert(int code, std::string name, std::string address) override {
    // The id stays 0 until the INSERT returns the real one. Both strings are moved into c here, so
    // the statements below must read c.name and c.primaryAddress, not the parameters.
    Client c{0, code, std::move(name), std::move(address)};
    // Set when the code is taken. The transaction then ends normally without writing, and the 409
    // is made after it, naming the client that has the code.
    std::optional<std::string> holder;
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      pqxx::result same = tx.exec_params(
          fmt::format("SELECT legal_name FROM {}.customers WHERE customer_code = $1", db_->table()),
          code);
      if (!same.empty()) {
        holder = same[0][0].as<std::string>();
        return {};
      }
      // exec_params1 throws unless exactly one row comes back, so [0] is the new id.
      c.id = tx.exec_params1(fmt::format("INSERT INTO {}.customers (customer_code, legal_name) "
                                         "VALUES ($1, $2) RETURNING id",
                                         db_->table()),
                             code, c.name)[0]
                 .as<int64_t>();
      // Shares the transaction with the insert above, so a failure here doesn't leave a client
      // stored without its address.
      tx.exec_params(fmt::format("INSERT INTO {}.customer_addresses (customer_id, address, "
                                 "is_primary) VALUES ($1, $2, true)",
                                 db_->table()),
                     c.id, c.primaryAddress);
      return {};
    });
    if (!st) return failure(st.error());
    if (holder) return failure(codeTaken(code, *holder));
    return c;
  }

  Result<std::optional<Client>> update(int64_t id, const std::optional<std::string>& name,
                                       const std::optional<std::string>& address) override {
    bool found = false;
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      const std::string& t = db_->table();
      // FOR UPDATE locks the customer row until the transaction ends, so another connection can't
      // delete or change it between this check and the updates below.
      found =
          !tx.exec_params(fmt::format("SELECT 1 FROM {}.customers WHERE id = $1 FOR UPDATE", t), id)
               .empty();
      if (!found) return {};
      if (name) {
        tx.exec_params(fmt::format("UPDATE {}.customers SET legal_name = $2 WHERE id = $1", t), id,
                       *name);
      }
      if (address) {
        pqxx::result changed =
            tx.exec_params(fmt::format("UPDATE {}.customer_addresses SET address = $2 "
                                       "WHERE customer_id = $1 AND is_primary",
                                       t),
                           id, *address);
        // No row changed means the client has no primary address yet, the case select shows as an
        // empty string, so one is added.
        if (changed.affected_rows() == 0) {
          tx.exec_params(fmt::format("INSERT INTO {}.customer_addresses (customer_id, address, "
                                     "is_primary) VALUES ($1, $2, true)",
                                     t),
                         id, *address);
        }
      }
      return {};
    });
    if (!st) return failure(st.error());
    if (!found) return std::optional<Client>();
    // Reads the client again in a second transaction, so the answer also holds the field that was
    // not changed. If another connection deletes the row in between, the result is empty and edit
    // answers 404.
    return selectById(id);
  }

  Status erase(int64_t id) override {
    // The addresses go with the client (ON DELETE CASCADE).
    return db_->transact([&](pqxx::work& tx) -> Status {
      // Deleting an id that has no row is not an error in SQL; remove has already looked the
      // client up and answered 404 for an unknown one.
      tx.exec_params(fmt::format("DELETE FROM {}.customers WHERE id = $1", db_->table()), id);
      return {};
    });
  }

  std::shared_ptr<Database> db_;
};

}  // namespace

std::unique_ptr<ClientStore> pgClientStore(std::shared_ptr<Database> db) {
  return std::make_unique<PgClientStore>(std::move(db));
}

}  // namespace nolt::devserver
