/*
 * Checks how a quotation session learns the company's letterhead, units, labels, logo and clients
 * from the server, and what it uses when an answer is missing or fails. A fixture test sets the
 * server's answers first, then opens a session and refreshes or resolves. RefreshCompanyIdentity
 * reports a failure, while resolveCompanyIdentity falls back to built-in values and keeps only an
 * identity that was really fetched. Hit counts on the test server show whether a result came from
 * the cache or from a new request. The last tests need no server.
 */
#include "core/identity.h"

#include <gtest/gtest.h>

#include "company_server.h"
#include "core/quotation.h"
#include "staff.h"
#include "testing.h"

namespace nolt::core {
namespace {

// The lower-case currency and unit are there to show that both pass through unchanged. With
// hasLogo false, the logo must not be requested.
const char* kProfile = R"({
  "legalName": "PT Sinar Teknik",
  "address": "Jl. Merdeka 1, Batam",
  "currency": "usd",
  "canonicalUoM": "lot",
  "themeQDeep": "#102030",
  "themeQAccent": "#405060",
  "themeQSoft": "#708090",
  "themeQInk": "#111111",
  "phone": "+62 778 000",
  "hasLogo": false
})";

// The constructor gives a complete set of good answers. A test replaces one by setting the same
// path again before its session asks for it.
class Identity : public ::testing::Test {
 protected:
  Identity() {
    server.set("/v1/company", kProfile);
    // The second unit has capitalised keys, because both spellings must be read. The j delimiter
    // is needed since the label "Lot (package)" would end a plain raw string.
    server.set("/v1/company/units",
               R"j({"units":[{"value":"lot","label":"Lot"},{"Value":"Box","Label":"Box"},)j"
               R"j({"value":"lot","label":"Lot (package)"}]})j");
    // Three overrides for three rules: the first must be trimmed, the second is blank, and the
    // third has a key that no label uses.
    server.set("/v1/company/labels",
               R"({"labels":[{"key":"docTitle","value":"  PENAWARAN  ","maxLength":24},)"
               R"({"key":"subject","value":"   "},{"key":"noSuchLabel","value":"x"}]})");
    // The id (5) and the code (2) differ so that a mix-up between them would show in the lookups.
    server.set("/v1/clients",
               R"({"clients":[{"id":5,"code":2,"name":"PT Pelanggan","primaryAddress":"Jl. A",)"
               R"("quotationCount":3}]})");
  }

  // A new session holds no identity or directory, so its first lookup has to go to the server and
  // can be counted.
  Quotation session() { return NewQuotationForRequest(nullptr, staffUser("a@b.c"), nullptr); }

  testing::CompanyServer server;
};

TEST_F(Identity, LoadsProfileUnitsAndLabels) {
  Quotation q = session();
  ASSERT_OK(q.RefreshCompanyIdentity());
  auto id = q.resolveCompanyIdentity();
  ASSERT_OK(id);
  EXPECT_EQ(id->Name, "PT Sinar Teknik");
  EXPECT_EQ(id->Address, "Jl. Merdeka 1, Batam");
  EXPECT_EQ(id->Currency, "usd");
  EXPECT_EQ(id->CanonicalUoM, "lot");
  // A later duplicate unit value replaces the earlier one.
  EXPECT_EQ(id->Units,
            (std::map<std::string, std::string>{{"Box", "Box"}, {"lot", "Lot (package)"}}));
  EXPECT_EQ(id->ThemeQDeep, "#102030");
  EXPECT_EQ(id->ThemeQInk, "#111111");
  EXPECT_EQ(id->Labels.DocTitle, "PENAWARAN");
  // A blank override and an unknown key are ignored.
  EXPECT_EQ(id->Labels.Subject, vocab::labels::DefaultLabels().Subject);
  EXPECT_EQ(server.lastAuthorization(), "Bearer t0ken");
  EXPECT_EQ(server.hits("/v1/admin/company/logo"), 0);

  // The identity is cached: a second resolution asks the server nothing.
  ASSERT_OK(q.resolveCompanyIdentity());
  EXPECT_EQ(server.hits("/v1/company"), 1);
}

// The keys are capitalised here too. Blanks alone count as no name, but only the name is replaced
// and the server's address stays. No refresh is needed first, since resolving fetches by itself.
TEST_F(Identity, BlankLegalNameTakesTheBuiltInName) {
  server.set("/v1/company", R"({"LegalName":"  ","Address":"Jl. Server 9"})");
  Quotation q = session();
  auto id = q.resolveCompanyIdentity();
  ASSERT_OK(id);
  EXPECT_EQ(id->Name, builtinLegalName());
  EXPECT_FALSE(builtinLegalName().empty());
  EXPECT_EQ(id->Address, "Jl. Server 9");
}

// A null list is treated as having no units and not as a wrong type, and the missing canonical
// unit becomes "Lot".
TEST_F(Identity, NoUnitsGivesTheBuiltInUnits) {
  server.set("/v1/company", R"({"legalName":"PT X"})");
  server.set("/v1/company/units", R"({"units":null})");
  Quotation q = session();
  auto id = q.resolveCompanyIdentity();
  ASSERT_OK(id);
  EXPECT_EQ(id->CanonicalUoM, "Lot");
  EXPECT_EQ(id->Units.size(), 14u);
  EXPECT_EQ(id->Units, defaultUnitsMap());
  EXPECT_EQ(id->Units.count("Quarter"), 1u);
}

// Labels are optional: their failure neither fails the refresh nor loses the profile, unlike a
// failure of the units.
TEST_F(Identity, FailingLabelsKeepTheDefaults) {
  server.set("/v1/company/labels", R"({"error":"boom"})", 500);
  Quotation q = session();
  ASSERT_OK(q.RefreshCompanyIdentity());
  auto id = q.resolveCompanyIdentity();
  ASSERT_OK(id);
  EXPECT_EQ(id->Labels, vocab::labels::DefaultLabels());
  EXPECT_EQ(id->Name, "PT Sinar Teknik");
}

TEST_F(Identity, LogoReplacesTheBuiltInPicture) {
  server.set("/v1/company", R"({"legalName":"PT X","hasLogo":true})");
  server.set("/v1/admin/company/logo",
             R"({"logoBase64":"data:image/png;base64,iVBORw0KGgo=","logoMime":"image/png"})");
  Quotation q = session();
  // A marker value, so that the test can tell a replaced logo from one left alone.
  q.Data.LogoBase64 = "builtin";
  ASSERT_OK(q.RefreshCompanyIdentity());
  EXPECT_EQ(q.Data.LogoBase64, "data:image/png;base64,iVBORw0KGgo=");
}

// The identity is stored before the logo is fetched, so the logo error still reaches the caller
// while name and old picture remain. The single hit below shows that resolving used the stored
// identity.
TEST_F(Identity, EmptyLogoIsAnErrorButTheIdentityStays) {
  server.set("/v1/company", R"({"legalName":"PT X","hasLogo":true})");
  server.set("/v1/admin/company/logo", R"({"logoBase64":""})");
  Quotation q = session();
  q.Data.LogoBase64 = "builtin";
  auto st = q.RefreshCompanyIdentity();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "company has no uploaded logo");
  EXPECT_EQ(q.Data.LogoBase64, "builtin");
  auto id = q.resolveCompanyIdentity();
  ASSERT_OK(id);
  EXPECT_EQ(id->Name, "PT X");
  EXPECT_EQ(server.hits("/v1/company"), 1);
}

TEST_F(Identity, RefreshErrorsAreReturnedAsTheServerGaveThem) {
  server.set("/v1/company/units", R"({"error":"units are resting"})", 503);
  Quotation q = session();
  auto st = q.RefreshCompanyIdentity();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "units are resting");
  EXPECT_EQ(api::StatusOf(st.error()), 503);

  // The units still answer 503 here, yet the profile's error is the one returned, so a bad profile
  // takes precedence. The message gives the field's own spelling, LegalName, not the key that was
  // sent.
  server.set("/v1/company", R"({"legalName":7})");
  st = q.RefreshCompanyIdentity();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "read server response: company profile: field \"LegalName\": expected a string");
}

// The same kind of failure that a refresh returns is hidden here, so a quotation can still be made
// with the built-in letterhead.
TEST_F(Identity, UnreachableCompanyFallsBackToTheBuiltInLetterhead) {
  server.set("/v1/company", R"({"error":"down"})", 502);
  Quotation q = session();
  auto id = q.resolveCompanyIdentity();
  ASSERT_OK(id);
  EXPECT_EQ(*id, DefaultCompanyIdentity());
  EXPECT_EQ(id->Address, builtinAddress());
  // Not cached: the next resolution asks again.
  ASSERT_OK(q.resolveCompanyIdentity());
  EXPECT_EQ(server.hits("/v1/company"), 2);
}

TEST_F(Identity, DirectoryLookup) {
  Quotation q = session();
  auto listed = q.ListCustomers();
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  // The numbers are the id 5, the quotation count 3 and the code 2, in that order.
  EXPECT_EQ((*listed)[0], (ManagedClient{"PT Pelanggan", "Jl. A", 5, 3, 2}));

  // A code in the directory resolves without asking the server.
  auto known = q.resolveCustomer(2);
  ASSERT_OK(known);
  EXPECT_EQ(known->Name, "PT Pelanggan");
  EXPECT_EQ(known->Address, "Jl. A");
  EXPECT_EQ(server.hits("/v1/clients"), 1);

  // An unknown code reloads the directory once, then fails.
  auto unknown = q.resolveCustomer(7);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "invalid customer ID: 7");
  EXPECT_EQ(server.hits("/v1/clients"), 2);

  // A client added on the server meanwhile is found by that reload.
  server.set("/v1/clients", R"({"clients":[{"code":7,"name":"PT Baru"}]})");
  auto added = q.resolveCustomer(7);
  ASSERT_OK(added);
  EXPECT_EQ(added->Name, "PT Baru");
  EXPECT_EQ(server.hits("/v1/clients"), 3);
}

// When the reload itself fails, the message adds a hint to try again, since the code may well
// exist. An answer without a client list is an empty directory and not an error.
TEST_F(Identity, DirectoryReloadFailure) {
  server.set("/v1/clients", R"({"error":"nope"})", 500);
  Quotation q = session();
  auto got = q.resolveCustomer(3);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(),
            "invalid customer ID: 3 (refresh the client list and try again)");

  server.set("/v1/clients", "{}");
  auto empty = q.ListCustomers();
  ASSERT_OK(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(IdentityWithoutServer, NeedsSignInAndAClient) {
  // The client is shared by the whole process, so one left by an earlier test has to be removed
  // first.
  ConfigureAPI(nullptr);
  // With neither user nor client, the sign-in error must win, which shows that it is checked
  // first. A default AuthUser counts as signed in, so the next session gets as far as the missing
  // client.
  Quotation nobody = NewQuotationForRequest(nullptr, std::nullopt, nullptr);
  auto st = nobody.ListCustomers();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(is(st.error(), errNotSignedIn));

  Quotation q = NewQuotationForRequest(nullptr, AuthUser{}, nullptr);
  auto unconfigured = q.RefreshCompanyIdentity();
  ASSERT_FALSE(unconfigured.has_value());
  EXPECT_EQ(unconfigured.error().message(), "API client is not configured");
}

// Only the unit, the unit list and the labels are filled in. An empty name stays empty, and values
// already set, such as EUR and OFFER, are kept.
TEST(IdentityDefaults, CompleteFillsOnlyTheGaps) {
  CompanyIdentity partial;
  partial.Name = "";
  partial.Currency = "EUR";
  partial.Labels.DocTitle = "OFFER";
  const CompanyIdentity done = completeIdentity(partial);
  EXPECT_EQ(done.Name, "");
  EXPECT_EQ(done.Currency, "EUR");
  EXPECT_EQ(done.CanonicalUoM, "Lot");
  EXPECT_EQ(done.Units, defaultUnitsMap());
  EXPECT_EQ(done.Labels.DocTitle, "OFFER");
  EXPECT_EQ(done.Labels.Closing, vocab::labels::DefaultLabels().Closing);

  // The default identity is itself not completed: its labels and currency are empty, and only
  // completeIdentity adds the default labels.
  const CompanyIdentity def = DefaultCompanyIdentity();
  EXPECT_EQ(def.Labels, vocab::labels::DocumentLabels{});
  EXPECT_EQ(def.Currency, "");
  EXPECT_EQ(def.CanonicalUoM, "Lot");
}

}  // namespace
}  // namespace nolt::core
