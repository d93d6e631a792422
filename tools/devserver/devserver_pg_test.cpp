// The dev server on a real database (the throwaway cluster CTest starts): records in
// PostgreSQL, pricing through the core's store, and real dumps for backup and restore.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "backup_pg.h"
#include "core/request.h"
#include "loopback.h"
#include "pgtest.h"
#include "routes.h"
#include "state.h"
#include "testing.h"

namespace nolt::devserver {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kPassword = "correct-horse-42";

// A quotation for client 2, as the client sends it.
json quotationFor(int code) {
  // The values are the same for each client, so results for different codes differ only through
  // the client's own data.
  core::QuotationInput in;
  in.Incoterm = "DAP";
  in.Subject = "Panel supply";
  in.RecipientName = "Dr. A. Kelmar";
  in.TaxZone = "NonFTZ";
  in.TaxType = "Goods";
  in.PaymentTerm = 30;
  in.Validity = 30;
  in.CustomerID = static_cast<uint8_t>(code);
  core::QuotationItemInput line;
  line.Description = "Control panel";
  line.UoM = "Lot";
  line.UnitPrice = 15'000'000;
  line.Qty = 2;
  line.MarginEnabled = true;
  line.MarginPercent = 20;
  in.Items = {line};
  // Going through text yields the JSON a client would really send, as a type the tests can dump
  // again.
  return json::parse(core::toJson(in).dump());
}

// One server in this process, on memory or on a fresh database of its own.
class Server {
 public:
  // A constructor cannot use the ASSERT macros, so a failure is left in `error` and the rest is
  // skipped. Tests must check `error` first, because `client` is still null after an early return.
  // A null `db` gives a server that keeps its records in memory.
  explicit Server(const nolt::testing::TestDatabase* db, std::string schema = "public") {
    if (db) {
      auto opened = Database::Open(db->dsn(), schema);
      if (!opened) {
        error = opened.error().message();
        return;
      }
      database = *opened;
      // The callback holds `this`, so the Server must stay at its address while the backups exist.
      auto backups = pgBackups(database, snapshots.path(), state.clock,
                               [this] { return archiveCounts(state); });
      if (!backups) {
        error = backups.error().message();
        return;
      }
      // Must come before seed, so that the sample records go into the database.
      if (auto st = useDatabase(state, database, std::move(*backups)); !st) {
        error = st.error().message();
        return;
      }
    }
    if (auto st = seed(state, Seed{kPassword, ""}); !st) {
      error = st.error().message();
      return;
    }
    // The routes are in place before the server starts to listen, so the first request finds them.
    registerAll(server.http, state);
    server.Start();
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    // A dump or a restore runs while its request waits, so an answer may take long.
    client->set_read_timeout(60s);
    // A failed login leaves the token empty instead of stopping here.
    admin = login("admin@example.test");
    staff = login("staff@example.test");
  }

  std::string login(const std::string& email) {
    auto r = client->Post("/v1/auth/login", json{{"email", email}, {"password", kPassword}}.dump(),
                          "application/json");
    if (!r || r->status != 200) return "";
    return json::parse(r->body).value("token", "");
  }

  std::pair<int, json> call(const std::string& method, const std::string& path,
                            const std::string& token, const std::string& body = "") {
    httplib::Headers headers{{"Authorization", "Bearer " + token}};
    // Any method other than GET, PATCH and PUT is sent as a POST.
    httplib::Result r = method == "GET"     ? client->Get(path, headers)
                        : method == "PATCH" ? client->Patch(path, headers, body, "application/json")
                        : method == "PUT"   ? client->Put(path, headers, body, "application/json")
                                            : client->Post(path, headers, body, "application/json");
    // Status -1 means that no answer arrived. A body that is not JSON gives a discarded value
    // instead of an exception, so a test can still look at the status.
    if (!r) return {-1, nullptr};
    return {r->status, json::parse(r->body, nullptr, false)};
  }

  httplib::Result restore(const std::string& token, const std::string& bytes) {
    httplib::MultipartFormDataItems items = {
        {"dump", bytes, "nolt.dump", "application/octet-stream"}};
    return client->Post("/v1/admin/backup/restore", {{"Authorization", "Bearer " + token}}, items);
  }

  std::string error;
  // Members are destroyed from the last to the first, so the directory outlives the server, the
  // database and the state that use it. Moving it below them would break that.
  nolt::testing::TempDir snapshots;
  State state{systemClock(), 72h};
  std::shared_ptr<Database> database;
  nolt::testing::LoopbackServer server;  // stops before the state its handlers use goes
  std::unique_ptr<httplib::Client> client;
  std::string admin, staff;
};

// Each test gets its own database and server, so changes made in one are not seen in another.
class DevserverDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error();
    server = std::make_unique<Server>(&db);
    ASSERT_EQ(server->error, "");
    ASSERT_NE(server->admin, "");
  }

  // Declared before `server`, so the server closes its connections before the database object is
  // destroyed.
  nolt::testing::TestDatabase db;
  std::unique_ptr<Server> server;
};

// Asks over HTTP, so it shows what the server answers and not what the table holds. An unknown
// code gives "", which tests use to show that a client is absent.
std::string clientName(Server& s, int code) {
  auto [status, body] = s.call("GET", "/v1/clients", s.staff);
  for (const json& c : body["clients"]) {
    if (c["code"] == code) return c["name"];
  }
  return "";
}

TEST_F(DevserverDatabase, RecordsLiveInTheDatabase) {
  // Changes made over HTTP are rows; rows changed behind the server's back are what it serves.
  auto [added, client] = server->call("POST", "/v1/admin/clients", server->admin,
                                      R"({"code":33,"name":"PT Baru","address":"Jl. B 2"})");
  ASSERT_EQ(added, 201) << client;
  // The same code with another name must be a conflict, not a silent overwrite.
  auto [again, conflict] = server->call("POST", "/v1/admin/clients", server->admin,
                                        R"({"code":33,"name":"PT Lain","address":"Jl. C"})");
  EXPECT_EQ(again, 409) << conflict;
  auto [edited, body] =
      server->call("PATCH", fmt::format("/v1/admin/clients/{}", client["id"].get<int64_t>()),
                   server->admin, R"({"address":"Jl. Pindah 9"})");
  ASSERT_EQ(edited, 200) << body;
  EXPECT_EQ(body["primaryAddress"], "Jl. Pindah 9");
  // These statements bypass the server, so the checks below fail if it serves remembered values.
  // Seeded units are numbered from 1, so sort_order 0 puts kg ahead of them.
  db.exec(
      "UPDATE customers SET legal_name = 'PT Diubah' WHERE customer_code = 2;"
      "UPDATE company_profile SET legal_name = 'PT Dari Database';"
      "INSERT INTO company_uom (value, label, sort_order) VALUES ('kg', 'Kilogram', 0);");
  EXPECT_EQ(clientName(*server, 2), "PT Diubah");
  auto [s1, company] = server->call("GET", "/v1/company", server->staff);
  EXPECT_EQ(company["LegalName"], "PT Dari Database");
  EXPECT_EQ(company["HasLogo"], true);
  auto [s2, units] = server->call("GET", "/v1/company/units", server->staff);
  EXPECT_EQ(units["units"][0]["value"], "kg");  // sort order first

  auto [s3, changed] = server->call("PATCH", "/v1/admin/company", server->admin,
                                    R"({"Phone":"+62 21 555","ThemeQDeep":"#102030"})");
  ASSERT_EQ(s3, 200) << changed;
  // The request did not name LegalName, so this holds only if the update reads the current row
  // before it merges the changes.
  EXPECT_EQ(changed["LegalName"], "PT Dari Database");

  // Pricing reads the client and the letterhead through the core's store.
  auto [priced, views] =
      server->call("POST", "/v1/quotations/prepare", server->staff, quotationFor(2).dump());
  ASSERT_EQ(priced, 200) << views;
  EXPECT_EQ(views["customer"]["RecipientCompany"], "PT Diubah");

  // A second server on the same database keeps what is there instead of seeding it again.
  Server second(&db);
  ASSERT_EQ(second.error, "");
  EXPECT_EQ(clientName(second, 2), "PT Diubah");
  EXPECT_EQ(clientName(second, 33), "PT Baru");
}

// The memory server serves as the reference: for the same input both must give exactly the same
// JSON, not just the same totals.
TEST_F(DevserverDatabase, PricesAsTheInMemoryServerDoes) {
  Server memory(nullptr);
  ASSERT_EQ(memory.error, "");
  for (int code : {1, 2, 7}) {
    auto [a, viaStore] =
        server->call("POST", "/v1/quotations/prepare", server->staff, quotationFor(code).dump());
    auto [b, inMemory] =
        memory.call("POST", "/v1/quotations/prepare", memory.staff, quotationFor(code).dump());
    ASSERT_EQ(a, 200) << viaStore;
    EXPECT_EQ(viaStore, inMemory) << code;
  }
  // No client has code 42, and the refusal must name the code that was sent.
  auto [unknown, refusal] =
      server->call("POST", "/v1/quotations/prepare", server->staff, quotationFor(42).dump());
  EXPECT_EQ(unknown, 422);
  EXPECT_EQ(refusal["error"], "invalid customer ID: 42");
}

TEST_F(DevserverDatabase, BackupDownloadAndRestoreRoundTrip) {
  // Uses the client directly, because `call` would parse the binary body as JSON and drop the
  // headers.
  auto dl = server->client->Get("/v1/admin/backup/latest",
                                {{"Authorization", "Bearer " + server->admin}});
  ASSERT_TRUE(dl);
  ASSERT_EQ(dl->status, 200) << dl->body;
  // A custom-format dump of pg_dump begins with these five letters.
  ASSERT_TRUE(dl->body.starts_with("PGDMP"));
  EXPECT_GT(dl->body.size(), 4096u);
  EXPECT_NE(dl->get_header_value("Content-Disposition").find("filename=\"nolt-backup-"),
            std::string::npos);
  nolt::testing::TempDir dir;
  std::string path = (dir.path() / "nolt.dump").string();
  // The temporary stream closes at the end of this statement, so the file is complete when
  // pg_restore opens it.
  std::ofstream(path, std::ios::binary) << dl->body;
  // Listing reads the archive's table of contents without needing a database, so exit code 0 shows
  // that the download is a readable dump. The tool must be on the PATH.
  EXPECT_EQ(std::system(("pg_restore --list '" + path + "' >/dev/null").c_str()), 0);

  // Staff may neither download nor restore.
  EXPECT_EQ(server->call("GET", "/v1/admin/backup/latest", server->staff).first, 403);
  auto refused = server->restore(server->staff, dl->body);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);

  // Made after the download, so this name is in the database but not in the dump, and the restore
  // has to undo it.
  db.exec("UPDATE customers SET legal_name = 'PT Sesudah Backup' WHERE customer_code = 2");
  // Confirms the change first; otherwise the check after the restore could pass without any
  // restore.
  ASSERT_EQ(clientName(*server, 2), "PT Sesudah Backup");
  auto restored = server->restore(server->admin, dl->body);
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored->status, 200) << restored->body;
  json answer = json::parse(restored->body);
  EXPECT_EQ(clientName(*server, 2), "PT Sinar Medika Utama");
  // The answer gives a bare file name, which is looked up in the server's snapshot directory
  // below.
  std::string snapshot = answer["safetySnapshot"];
  ASSERT_TRUE(snapshot.starts_with("nolt-safety-")) << answer;
  EXPECT_EQ(answer["quotations"], 3);
  EXPECT_EQ(answer["revisions"], 4);
  // The snapshot holds the state just before the restore.
  std::ifstream snap(server->snapshots.path() / snapshot, std::ios::binary);
  // Starts as five zero bytes, so a missing or shorter file fails the comparison.
  std::string head(5, '\0');
  snap.read(head.data(), 5);
  EXPECT_EQ(head, "PGDMP");

  // Pricing after the restore reads the restored rows.
  auto [priced, views] =
      server->call("POST", "/v1/quotations/prepare", server->staff, quotationFor(2).dump());
  ASSERT_EQ(priced, 200) << views;
  EXPECT_EQ(views["customer"]["RecipientCompany"], "PT Sinar Medika Utama");
}

TEST_F(DevserverDatabase, RestoreRefusesUploadsThatAreNoDumpAndChangesNothing) {
  // A name that differs from the seeded one, so a refused upload that still replaced rows would
  // show at the end.
  db.exec("UPDATE customers SET legal_name = 'PT Tetap' WHERE customer_code = 2");
  // `error` is the beginning of the expected message, as the texts that end in a colon go on with
  // details.
  struct Case {
    std::string upload;
    int status;
    std::string error;
  } cases[] = {
      {"", 422, "the dump is empty"},
      {"CREATE TABLE x (id int);\n", 422,
       "the upload is not a Postgres custom-format dump (it should start with PGDMP)"},
      {std::string("PGDMP") + std::string(5000, '\x01'), 422, "the dump cannot be read: "},
      {std::string("PGDMP\x01\x0e\x00\x04\x08\x01") + std::string(5000, 'x'), 422,
       "the dump cannot be read: "},
  };
  for (const Case& c : cases) {
    auto r = server->restore(server->admin, c.upload);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    EXPECT_TRUE(json::parse(r->body).value("error", "").starts_with(c.error)) << r->body;
  }
  EXPECT_EQ(clientName(*server, 2), "PT Tetap");
  // No safety snapshot was written either, so the refusal comes before that step.
  EXPECT_TRUE(std::filesystem::is_empty(server->snapshots.path()));
}

// The name holds spaces and double quotes, so a statement that used it unquoted would fail.
// Creating, dumping and restoring all run on it, next to the default schema in the same database.
TEST_F(DevserverDatabase, SchemaNameThatNeedsQuoting) {
  Server quoted(&db, "nolt \"dev\" data");
  ASSERT_EQ(quoted.error, "");
  auto [status, body] = quoted.call("POST", "/v1/admin/clients", quoted.admin,
                                    R"({"code":44,"name":"PT Kutip","address":"Jl. K"})");
  ASSERT_EQ(status, 201) << body;
  EXPECT_EQ(clientName(*server, 44), "");  // the other schema is another directory
  auto dl =
      quoted.client->Get("/v1/admin/backup/latest", {{"Authorization", "Bearer " + quoted.admin}});
  ASSERT_TRUE(dl);
  ASSERT_EQ(dl->status, 200) << dl->body;
  // Inside a quoted identifier each double quote is doubled, so this names the schema given above.
  // Deleting the client after the download means that only the restore can bring it back.
  db.exec("DELETE FROM \"nolt \"\"dev\"\" data\".customers WHERE customer_code = 44");
  auto r = quoted.restore(quoted.admin, dl->body);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(clientName(quoted, 44), "PT Kutip");
}

// Without a database there is nothing to dump: the download answers 404, and a restore gets 501
// even when the upload begins like a real dump.
TEST(DevserverMemory, HasNoBackups) {
  Server memory(nullptr);
  ASSERT_EQ(memory.error, "");
  auto [status, body] = memory.call("GET", "/v1/admin/backup/latest", memory.admin);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(body["error"], "no backups available");
  auto r = memory.restore(memory.admin, "PGDMP");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 501);
}

}  // namespace
}  // namespace nolt::devserver
