// The PostgreSQL store against a real server: the throwaway cluster CTest starts.
#include "core/pgstore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "company_server.h"
#include "core/pgerror.h"
#include "core/quotation.h"
#include "pgtest.h"
#include "testing.h"
#include "worked_example.h"

namespace nolt::core {
namespace {

using namespace std::chrono;

// Rows for every read, written into `schema` (already quoted).
std::string fixtureRows(const std::string& schema) {
  // The rows are chosen so that a wrong query gives a visibly wrong answer. Customer ids and codes
  // differ: id 2 is not code 2. Customer 1's secondary address is inserted before the primary one,
  // so taking the first row would return Jl. Gudang 3. Units Pc and m2 share sort_order 2, which
  // leaves their order to the id.
  return fmt::format(R"(
    INSERT INTO {0}.customers (id, customer_code, legal_name) VALUES
      (1, 2, 'PT Pelanggan'), (2, 7, 'CV Tanpa Alamat'), (3, 9, 'PT Dua Alamat');
    INSERT INTO {0}.customer_addresses (customer_id, address, is_primary) VALUES
      (1, 'Jl. Gudang 3', false), (1, 'Jl. A 1', true), (3, 'Jl. Lama 5', false);
    INSERT INTO {0}.company_profile (id, legal_name, address, phone, currency, canonical_uom,
        theme_q_deep, theme_q_accent, theme_q_soft, theme_q_ink, theme_p_deep, logo_mime)
      VALUES (1, 'PT Sinar', 'Batam', '+62 778', 'IDR', 'Lot',
        '#244f39', '#c89b3c', '#eef4f0', '#1b1b1b', '#102030', 'image/png');
    INSERT INTO {0}.company_uom (id, value, label, sort_order) VALUES
      (1, 'Pc', 'Piece', 2), (2, 'Lot', 'Lot', 1), (3, 'm2', 'Square metre', 2);
    INSERT INTO {0}.company_labels (key, value) VALUES
      ('docTitle', 'PENAWARAN HARGA'), ('subject', '   '), ('noSuchLabel', 'ignored');
  )",
                     schema);
}

// A fresh database per test with the store's tables in the schema under test.
class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  // A fatal assertion here makes GoogleTest skip the test body, so the tests can use store without
  // checking it. The rows go in after both installs and before the store opens.
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error();
    // The callback captures this and appends each statement it is handed to statements. It takes
    // mu because the reader threads of one test can call it at the same time.
    PgStore::Config config{db.dsn(), GetParam(), 2, [this](std::string_view sql) {
                             std::lock_guard lock(mu);
                             statements.emplace_back(sql);
                           }};
    ASSERT_OK(InstallStoreSchema(config));
    // Installing again leaves the tables as they are.
    ASSERT_OK(InstallStoreSchema(config));
    // An empty schema parameter stands for public, the name the rows must then be written under;
    // an empty quoted identifier is an error in PostgreSQL.
    db.exec(fixtureRows(quoteIdentifier(GetParam().empty() ? "public" : GetParam())));
    auto opened = PgStore::Open(config);
    ASSERT_OK(opened);
    store = *opened;
  }

  nolt::testing::TestDatabase db;
  std::shared_ptr<PgStore> store;
  std::mutex mu;
  std::vector<std::string> statements;
};

// A missing primary address is no error: the customer is still returned, with an empty address,
// while an unknown code fails.
TEST_P(StoreTest, CustomerByCode) {
  struct Case {
    uint8_t code;
    std::string name, address;
  } cases[] = {
      {2, "PT Pelanggan", "Jl. A 1"},  // the primary one of two addresses
      {7, "CV Tanpa Alamat", ""},      // no address at all
      {9, "PT Dua Alamat", ""},        // an address, but not a primary one
  };
  for (const Case& c : cases) {
    auto got = store->GetCustomerByCode(c.code);
    ASSERT_OK(got);
    EXPECT_EQ(got->Name, c.name);
    EXPECT_EQ(got->Address, c.address);
  }
  auto unknown = store->GetCustomerByCode(42);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "customer code 42 not found");
}

TEST_P(StoreTest, CompanyProfileWithAndWithoutLogo) {
  auto p = store->GetCompanyProfile();
  ASSERT_OK(p);
  EXPECT_EQ(p->LegalName, "PT Sinar");
  EXPECT_EQ(p->Address, "Batam");
  EXPECT_EQ(p->Phone, "+62 778");
  EXPECT_EQ(p->Currency, "IDR");
  EXPECT_EQ(p->CanonicalUoM, "Lot");
  EXPECT_EQ(p->ThemeQDeep, "#244f39");
  EXPECT_EQ(p->ThemeQInk, "#1b1b1b");
  EXPECT_EQ(p->ThemePDeep, "#102030");
  EXPECT_FALSE(p->HasLogo);  // a media type alone is no logo

  // configSchema gives the bare name, so it must be quoted before it is pasted into SQL; the
  // second parameter holds a space and double quotes and would break the statement otherwise.
  const std::string schema = quoteIdentifier(store->configSchema());
  db.exec(fmt::format("UPDATE {}.company_profile SET logo_bytes = '\\x89504e47'", schema));
  p = store->GetCompanyProfile();
  ASSERT_OK(p);
  EXPECT_TRUE(p->HasLogo);
  // An empty value is not NULL, yet it still counts as no logo, so a NULL check alone would not be
  // enough.
  db.exec(fmt::format("UPDATE {}.company_profile SET logo_bytes = ''", schema));
  p = store->GetCompanyProfile();
  ASSERT_OK(p);
  EXPECT_FALSE(p->HasLogo);

  db.exec(fmt::format("DELETE FROM {}.company_profile", schema));
  auto missing = store->GetCompanyProfile();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("get company profile: "))
      << missing.error().message();
}

TEST_P(StoreTest, UnitsAndLabels) {
  auto units = store->GetCompanyUnits();
  ASSERT_OK(units);
  // The map sorts by key and so cannot show the order in which rows arrived. That is why the SQL
  // text is checked for its ORDER BY below, where id settles the tie between Pc and m2.
  EXPECT_EQ(*units, (std::map<std::string, std::string>{
                        {"Lot", "Lot"}, {"Pc", "Piece"}, {"m2", "Square metre"}}));

  auto labels = store->GetCompanyLabels();
  ASSERT_OK(labels);
  auto expected = vocab::labels::DefaultLabels();
  expected.DocTitle = "PENAWARAN HARGA";  // a blank override and an unknown key are ignored
  EXPECT_EQ(*labels, expected);

  // Taken after the reads have returned. A store call made while holding mu would block in the
  // callback, which locks the same non-recursive mutex.
  std::lock_guard lock(mu);
  const std::string schema = quoteIdentifier(store->configSchema());
  bool ordered = false;
  for (const std::string& sql : statements) {
    // Every statement names the schema quoted; values never appear in the text.
    if (sql.find("customers") != std::string::npos || sql.find("company_") != std::string::npos) {
      EXPECT_NE(sql.find(schema + "."), std::string::npos) << sql;
    }
    ordered = ordered || sql.ends_with("ORDER BY sort_order, id");
  }
  EXPECT_TRUE(ordered);
}

// The tables go away after the store was opened, so the failure has to come from the read itself.
TEST_P(StoreTest, MissingTablesAreErrorsOfTheirRead) {
  const std::string schema = quoteIdentifier(store->configSchema());
  db.exec(fmt::format("DROP TABLE {0}.company_uom; DROP TABLE {0}.company_labels", schema));
  auto units = store->GetCompanyUnits();
  ASSERT_FALSE(units);
  EXPECT_TRUE(units.error().message().starts_with("get company units: "));
  EXPECT_NE(pgState(units.error()), "");
  auto labels = store->GetCompanyLabels();
  ASSERT_FALSE(labels);
  EXPECT_TRUE(labels.error().message().starts_with("get company labels: "));
}

// A first read succeeds, so the later refusals come from Close. The message is compared whole:
// here it carries no prefix such as get company profile.
TEST_P(StoreTest, ClosedPoolRefusesEveryRead) {
  ASSERT_OK(store->GetCustomerByCode(2));
  store->Close();
  const std::string closed = "Postgres store is not initialized";
  EXPECT_EQ(store->GetCompanyProfile().error().message(), closed);
  EXPECT_EQ(store->GetCompanyUnits().error().message(), closed);
  EXPECT_EQ(store->GetCompanyLabels().error().message(), closed);
  EXPECT_EQ(store->GetCustomerByCode(2).error().message(), closed);
}

// Six threads make up to 5 rounds of two reads each, 60 in all, against a store configured with 2
// connections. A reader that finds none free has to wait, not fail.
TEST_P(StoreTest, PoolServesMoreReadersThanConnections) {
  std::vector<std::thread> readers;
  std::atomic<int> failures = 0;
  for (int i = 0; i < 6; ++i) {
    readers.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        if (!store->GetCustomerByCode(2) || !store->GetCompanyUnits()) ++failures;
      }
    });
  }
  // The threads hold references to failures and the fixture, so they must end before the count is
  // read and the test returns.
  for (std::thread& t : readers)
    t.join();
  EXPECT_EQ(failures, 0);
}

// The default schema, and one whose name needs quoting: a double quote and a space.
INSTANTIATE_TEST_SUITE_P(Schemas, StoreTest,
                         ::testing::Values(std::string(""), std::string("nolt \"co\" data")),
                         [](const auto& info) { return info.param.empty() ? "Public" : "Quoted"; });

// A PostgreSQL connection string takes a host that is an absolute path as a socket directory. This
// directory is empty, so opening fails locally without any network. The path is quoted because the
// string splits at spaces.
TEST(StoreOpen, UnreachableServerFailsWithoutRepeatingTheSecret) {
  nolt::testing::TempDir empty;
  auto store = PgStore::Open({fmt::format("host={} password=s3cr3t-pw",
                                          nolt::testing::pgQuoteValue(empty.path().string())),
                              "",
                              1,
                              {}});
  ASSERT_FALSE(store);
  EXPECT_TRUE(store.error().message().starts_with("open Postgres store: "));
  EXPECT_EQ(store.error().message().find("s3cr3t-pw"), std::string::npos);
}

// Quoting wraps the name in double quotes and doubles those inside it. In the third case the quote
// after x is doubled, so the rest of the text stays part of one name and does not start a new
// statement.
TEST(StoreQuoting, QuoteIdentifier) {
  EXPECT_EQ(quoteIdentifier("public"), "\"public\"");
  EXPECT_EQ(quoteIdentifier("a \"b\""), "\"a \"\"b\"\"\"");
  EXPECT_EQ(quoteIdentifier("x\"; DROP TABLE customers; --"),
            "\"x\"\"; DROP TABLE customers; --\"");
}

AuthUser staff() {
  AuthUser u;
  u.Email = "s@x.id";
  u.Role = "staff";
  u.ID = 1;
  u.IsActive = true;
  return u;
}

// The same company on the server and in the database prices the reference quotation to the
// same record, identity and letterhead included.
TEST(StoreRoute, PricesTheWorkedExampleAsTheServerRouteDoes) {
  nolt::testing::TestDatabase db;
  ASSERT_TRUE(db.ok()) << db.error();
  PgStore::Config config{db.dsn(), "company", 1, {}};
  ASSERT_OK(InstallStoreSchema(config));
  db.exec(R"(
    INSERT INTO company.customers (id, customer_code, legal_name) VALUES (1, 2, 'PT Pelanggan');
    INSERT INTO company.customer_addresses (customer_id, address, is_primary)
      VALUES (1, 'Jl. A 1', true);
    INSERT INTO company.company_profile (id, legal_name, address, currency)
      VALUES (1, 'PT Sinar', 'Batam', 'IDR');
    INSERT INTO company.company_uom (value, label, sort_order) VALUES ('Lot', 'Lot', 1);
  )");
  auto store = PgStore::Open(config);
  ASSERT_OK(store);

  testing::CompanyServer server;
  server.set("/v1/clients",
             R"({"clients":[{"code":2,"name":"PT Pelanggan","primaryAddress":"Jl. A 1"}]})");
  server.set("/v1/company", R"({"legalName":"PT Sinar","address":"Batam","currency":"IDR"})");
  server.set("/v1/company/units", R"({"units":[{"value":"Lot","label":"Lot"}]})");
  server.set("/v1/company/labels", R"({"labels":[]})");

  // One fixed time for both, otherwise their dates could differ when the test runs across
  // midnight.
  auto clock = [] { return sys_days{2026y / March / 5d} + hours{12}; };
  Quotation viaServer = NewQuotationForRequest(nullptr, staff(), nullptr);
  Quotation viaStore = NewQuotationForRequest(*store, staff(), nullptr);
  viaServer.SetClock(clock);
  viaStore.SetClock(clock);
  ASSERT_OK(viaServer.Prepare(testing::workedExample()));
  // The server route has made its requests by now, so an increase after this would come from the
  // store route.
  int serverHits = server.hits("/v1/company");
  ASSERT_OK(viaStore.Prepare(testing::workedExample()));
  EXPECT_EQ(server.hits("/v1/company"), serverHits);  // the store route never asks the server

  EXPECT_EQ(viaStore.Data, viaServer.Data);
  // Two empty records would also be equal; this check and the next rule that out.
  EXPECT_EQ(viaStore.Data.RecipientCompany, "PT Pelanggan");
  EXPECT_GT(viaStore.Data.GrandTotal, 0u);

  // An unknown client on the store route.
  QuotationInput other = testing::workedExample();
  // The quotation's own message is expected, not the store's wording for an unknown customer code.
  other.CustomerID = 3;
  auto st = viaStore.Prepare(other);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "invalid customer ID: 3");
}

}  // namespace
}  // namespace nolt::core
