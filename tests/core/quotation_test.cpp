/*
 * Runs Quotation sessions from request to views against a test company server. Prepare looks up
 * the customer before it checks the input, then prices it and replaces the record in Data and the
 * cleaned request in LastInput; a failure on the way leaves both as they were. GetCustomerPreview
 * and GetInternalBreakdown build their views from that record and refuse until a Prepare has
 * succeeded. The blended margin tests at the end need no session and call the functions behind the
 * internal view directly.
 */
#include "core/quotation.h"

#include <gtest/gtest.h>

#include "company_server.h"
#include "core/preview.h"
#include "staff.h"
#include "testing.h"
#include "worked_example.h"

namespace nolt::core {
namespace {

using nlohmann::ordered_json;
using testing::workedExample;
using namespace std::chrono;

class Prepared : public ::testing::Test {
 protected:
  Prepared() {
    server.set("/v1/clients",
               R"({"clients":[{"code":2,"name":"PT Pelanggan","primaryAddress":"Jl. A 1"}]})");
    server.set("/v1/company", R"({"legalName":"PT Sinar","address":"Batam","currency":"IDR"})");
    server.set("/v1/company/units", R"({"units":[{"value":"Lot","label":"Lot"}]})");
    server.set("/v1/company/labels", R"({"labels":[]})");
    // A fixed day makes the date and validity texts predictable: 5 March plus 30 days is 4 April.
    q.SetClock([] { return sys_days{2026y / March / 5d} + hours{12}; });
  }

  testing::CompanyServer server;
  // The null store sends lookups to the company server, and the null holder means no template
  // pictures or styles are supplied. q is declared after server, so it is destroyed first.
  Quotation q = NewQuotationForRequest(nullptr, staffUser("s@x.id"), nullptr);
};

TEST_F(Prepared, WorkedExampleAsGoods) {
  ASSERT_OK(q.Prepare(workedExample()));
  ASSERT_TRUE(q.Prepared());
  const QuotationData& d = q.Data;
  // The figures themselves are asserted in builder_test.cpp; here, that they reach the record.
  EXPECT_EQ(d.SubTotal, 4'887'000u);
  EXPECT_EQ(d.GrandTotal, 5'153'341u);
  EXPECT_EQ(d.NettProfit, 242'650);
  // The rate is in basis points, 1100 for 11%. For goods the field holds the PPN rate, for
  // services the services tax rate.
  EXPECT_EQ(d.TaxRateBps, 1100);
  EXPECT_EQ(d.TaxLabel, "Goods - PPN 11%");
  EXPECT_EQ(d.TaxType, "Goods");
  EXPECT_EQ(d.DisplayGrandTotal, "5.153.341");
  EXPECT_EQ(d.DisplayPpnAmount, "510.691");
  EXPECT_EQ(d.DisplayNettProfit, "242.650");
  EXPECT_EQ(d.Currency, "IDR");
  EXPECT_EQ(d.CurrencyPrefix, "Rp");

  EXPECT_EQ(d.RecipientCompany, "PT Pelanggan");
  EXPECT_EQ(d.RecipientAddress, "Jl. A 1");
  EXPECT_EQ(d.CompanyName, "PT Sinar");
  EXPECT_EQ(d.Incoterm, "dap");
  EXPECT_EQ(d.Note, "Delivery ex-works.\n- **Installation** by the customer");
  // Note keeps the Markdown source while NoteHTML holds the rendered form.
  EXPECT_NE(d.NoteHTML.find("<strong>Installation</strong>"), std::string::npos);
  // The noun follows its count: 2 Months but 1 Day. The same text appears again in the third term.
  EXPECT_EQ(d.LeadTime, "2 Months and 1 Day");
  EXPECT_EQ(d.Date, "March 05, 2026");
  EXPECT_EQ(d.ValidUntil, "April 04, 2026");
  EXPECT_EQ(d.Terms,
            (std::vector<std::string>{"1. Payment terms agreed for this quotation is 90 days.",
                                      "2. This quotation is valid for 30 days.",
                                      "3. Lead time is 2 Months and 1 Day.", "4. Incoterms: dap"}));
  // The server sends an empty label list, which leaves the defaults in place.
  EXPECT_EQ(d.Labels, vocab::labels::DefaultLabels());

  ASSERT_EQ(d.Items.size(), 2u);
  EXPECT_EQ(d.Items[0].DescriptionLines, (std::vector<DescriptionLine>{{"1.1", "IP65 enclosure"}}));
  EXPECT_EQ(d.Items[1].UoM, "Lot");  // the company's spelling of the canonical unit
  EXPECT_EQ(d.Items[1].SubItems[1].Description, "Cabling");
  EXPECT_EQ(d.Items[1].SubItems[0].SubSubItems[0].Description, "Powder-coated");

  // LastInput is the request after cleaning, not as it came: the unit has the company's spelling
  // here too. The derived tax type is not written back, so Data says Goods while the input stays
  // empty.
  const QuotationInput& last = q.LastInput();
  EXPECT_EQ(last.Note, d.Note);
  EXPECT_EQ(last.Items[1].UoM, "Lot");
  EXPECT_EQ(last.Items[1].SubItems[1].Description, "Cabling");
  EXPECT_EQ(last.TaxType, "");  // as the request gave it
}

TEST_F(Prepared, WorkedExampleAsNonConstructionServices) {
  QuotationInput in = workedExample();
  // The category is the one change from the goods test. The rate becomes 200 basis points: 2% of
  // 4,642,650 is 92,853, which lowers the profit from 242,650 to 149,797, and no PPN is added to
  // what the customer pays.
  in.TaxCategory = "SupplyInstall";
  ASSERT_OK(q.Prepare(in));
  const QuotationData& d = q.Data;
  EXPECT_EQ(d.TaxType, "Services");
  EXPECT_EQ(d.ServiceCategory, "NonConstruction");
  EXPECT_EQ(d.PpnAmount, 0u);
  EXPECT_EQ(d.GrandTotal, 4'642'650u);
  EXPECT_EQ(d.TaxAmount, 92'853u);
  EXPECT_EQ(d.MarginalizedGrandAfterTax, 4'549'797u);
  EXPECT_EQ(d.NettProfit, 149'797);
  EXPECT_EQ(d.TaxRateBps, 200);
  EXPECT_EQ(d.DisplayTaxAmount, "92.853");
}

TEST_F(Prepared, FailureKeepsTheEarlierPreparation) {
  ASSERT_OK(q.Prepare(workedExample()));
  const QuotationData before = q.Data;

  QuotationInput bad = workedExample();
  bad.Subject = "";
  auto st = q.Prepare(bad);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "subject is required");

  // The first failure comes from checking the input, this one from pricing, a later stage: 4 x
  // 10^9 pieces at 10^11 give 4 x 10^20, beyond 64 bits. Neither may leave a half-filled record
  // behind.
  QuotationInput huge = workedExample();
  huge.Items[0].Qty = 4'000'000'000u;
  huge.Items[0].UnitPrice = 100'000'000'000ull;
  st = q.Prepare(huge);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "item 1: amounts overflow; check the unit cost and quantity");

  EXPECT_TRUE(q.Prepared());
  EXPECT_EQ(q.Data, before);
  // LastInput belongs to the same preparation as Data; keeping one and replacing the other would
  // pair old prices with a new request.
  EXPECT_EQ(q.LastInput().Subject, "Supply of panels");
}

TEST_F(Prepared, LookupsComeBeforeValidation) {
  // Two things are wrong at once, so the message shows which check runs first: the unknown
  // customer is reported, and the missing items come up once the customer is valid.
  QuotationInput in;  // no items, nothing else either
  in.CustomerID = 9;
  auto st = q.Prepare(in);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "invalid customer ID: 9");

  in.CustomerID = 2;
  st = q.Prepare(in);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "at least one item is required");

  Quotation nobody = NewQuotationForRequest(nullptr, std::nullopt, nullptr);
  st = nobody.Prepare(workedExample());
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(is(st.error(), errNotSignedIn));
  // One directory load served both codes; the session without a user asked nothing.
  EXPECT_EQ(server.hits("/v1/clients"), 1);
}

TEST_F(Prepared, UnreachableCompanyPricesUnderTheBuiltInLetterhead) {
  // Replaces the fixture's good answer with a 503. The units endpoint still answers with Lot
  // alone, yet Quarter is accepted below, so a failed company request also brings in the built-in
  // units.
  server.set("/v1/company", R"({"error":"down"})", 503);
  QuotationInput in = workedExample();
  in.Items[0].UoM = "Quarter";  // a built-in unit the company list above lacks
  ASSERT_OK(q.Prepare(in));
  EXPECT_EQ(q.Data.CompanyName, builtinLegalName());
  EXPECT_EQ(q.Data.CompanyAddress, builtinAddress());
  EXPECT_EQ(q.Data.Currency, "IDR");
  // The figures match those under the company's own letterhead: the fallback currency is IDR as
  // well, and the identity plays no part in the amounts.
  EXPECT_EQ(q.Data.GrandTotal, 5'153'341u);
  // The terms fill blank labels with their defaults even under the fallback identity.
  EXPECT_EQ(q.Data.Terms[3], "4. Incoterms: dap");
}

// The document's pictures, fonts and stylesheet come from the template holder and must survive
// every preparation.
TEST_F(Prepared, TemplateAssetsOutlivePreparation) {
  // An unprepared quotation can serve as holder, as here: the session takes the assets from its
  // Data. It is passed by pointer and declared first, so it outlives s.
  Quotation holder;
  holder.Data.LogoBase64 = "bG9nbw==";
  holder.Data.SignatureBase64 = "c2ln";
  holder.Data.FontRegularBase64 = "cmVn";
  holder.Data.FontBoldBase64 = "Ym9sZA==";
  holder.Data.CustomCSS = "body{}";
  Quotation s = NewQuotationForRequest(nullptr, staffUser("s@x.id"), &holder);
  ASSERT_OK(s.Prepare(workedExample()));
  // The second call starts from a record that Prepare itself built; assets dropped in either
  // rebuild would be missing below.
  ASSERT_OK(s.Prepare(workedExample()));
  EXPECT_EQ(s.Data.LogoBase64, "bG9nbw==");
  EXPECT_EQ(s.Data.SignatureBase64, "c2ln");
  EXPECT_EQ(s.Data.FontRegularBase64, "cmVn");
  EXPECT_EQ(s.Data.FontBoldBase64, "Ym9sZA==");
  EXPECT_EQ(s.Data.CustomCSS, "body{}");
  EXPECT_EQ(s.Data.GrandTotal, 5'153'341u);
}

TEST_F(Prepared, CompanyCurrencyFormatsAmounts) {
  // Spaces are trimmed and the code is put in upper case. The amount is formatted, not converted:
  // 5,153,341 is now read as cents and shown as 51,533.41.
  server.set("/v1/company", R"({"legalName":"PT Sinar","currency":" usd "})");
  ASSERT_OK(q.Prepare(workedExample()));
  EXPECT_EQ(q.Data.Currency, "USD");
  EXPECT_EQ(q.Data.DisplayGrandTotal, "51,533.41");
}

TEST_F(Prepared, ViewsNeedAPreparation) {
  // The first pass tests a fresh session, the second the same session after the failed Prepare
  // that ends the first pass.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto preview = q.GetCustomerPreview();
    ASSERT_FALSE(preview.has_value());
    EXPECT_EQ(preview.error().message(), "no prepared quotation: call Prepare first");
    auto internal = q.GetInternalBreakdown();
    ASSERT_FALSE(internal.has_value());
    EXPECT_EQ(internal.error().message(), "no prepared quotation: call Prepare first");
    // A failed preparation of a fresh session leaves it unprepared.
    QuotationInput bad = workedExample();
    bad.Validity = 0;
    EXPECT_FALSE(q.Prepare(bad).has_value());
  }
  Quotation nobody = NewQuotationForRequest(nullptr, std::nullopt, nullptr);
  // This session lacks both a user and a preparation; the missing user is what gets reported.
  EXPECT_TRUE(is(nobody.GetCustomerPreview().error(), errNotSignedIn));
}

TEST_F(Prepared, CustomerPreview) {
  ASSERT_OK(q.Prepare(workedExample()));
  auto view = q.GetCustomerPreview();
  ASSERT_OK(view);
  EXPECT_EQ(view->GrandTotal, 5'153'341u);
  // Preparing alone assigns no number or revision, so these keep their empty values.
  EXPECT_EQ(view->QuoteNumber, "");
  EXPECT_EQ(view->RevisionID, 0);
  EXPECT_EQ(view->DisplayLeadTime, "2 Months and 1 Day");

  const ordered_json j = toJson(*view);
  // ordered_json keeps insertion order and the lists are compared in order, so both the names and
  // the sequence of keys are fixed here. A new, renamed or moved field fails the test. No margin
  // or profit key is in the list, so adding one to what the customer sees fails too.
  EXPECT_EQ(nolt::testing::jsonKeys(j), (std::vector<std::string>{"Incoterm",
                                                                  "Subject",
                                                                  "Note",
                                                                  "RecipientName",
                                                                  "RecipientCompany",
                                                                  "RecipientAddress",
                                                                  "QuoteNumber",
                                                                  "Date",
                                                                  "ValidUntil",
                                                                  "DisplayPpnAmount",
                                                                  "DisplaySubTotal",
                                                                  "DisplayDiscountAmount",
                                                                  "DisplayGrandTotal",
                                                                  "Items",
                                                                  "SubTotal",
                                                                  "OriginalGrandTotal",
                                                                  "DiscountAmount",
                                                                  "GrandTotal",
                                                                  "PpnAmount",
                                                                  "OriginalSubTotal",
                                                                  "OriginalDiscountAmount",
                                                                  "RevisionID",
                                                                  "DiscountPercent",
                                                                  "DisplayLeadTime",
                                                                  "LeadTimeYears",
                                                                  "LeadTimeMonths",
                                                                  "LeadTimeWeeks",
                                                                  "LeadTimeDays",
                                                                  "Validity",
                                                                  "PaymentTerm"}));
  EXPECT_EQ(nolt::testing::jsonKeys(j["Items"][0]),
            (std::vector<std::string>{"Description", "DisplayDesc", "UoM",
                                      "DisplayOriginalUnitPrice", "DisplayOriginalTotal",
                                      "DisplayUnitPrice", "DisplayTotal", "DescriptionLines",
                                      "OriginalUnitPrice", "OriginalTotal", "UnitPrice", "Total",
                                      "DiscountEnabled", "DiscountPercent", "No", "Qty"}));
  EXPECT_EQ(j["Items"][0]["DescriptionLines"],
            ordered_json::parse(R"([{"No":"1.1","Text":"IP65 enclosure"}])"));
  // Missing description lines are written as null, unlike the empty SubItems and Details of the
  // internal view, which are written as empty arrays. A reader has to accept null here.
  EXPECT_TRUE(j["Items"][1]["DescriptionLines"].is_null());  // a package has none
  EXPECT_EQ(j["GrandTotal"], 5'153'341);
  EXPECT_EQ(j["Items"][1]["DiscountPercent"], 3);
  EXPECT_EQ(j["Items"][1]["UoM"], "Lot");
}

TEST_F(Prepared, InternalBreakdown) {
  ASSERT_OK(q.Prepare(workedExample()));
  auto view = q.GetInternalBreakdown();
  ASSERT_OK(view);
  // Discounts are given on the selling side, so the cost side shows none. For goods no services
  // tax is taken, so nett and profit are equal.
  EXPECT_EQ(view->DisplayCostDisc, "0");
  EXPECT_EQ(view->DisplayOriginalDiscount, "0");
  EXPECT_EQ(view->DisplayNett, "242.650");
  EXPECT_EQ(view->DisplayProfit, "242.650");
  // This is the seller's figure before PPN, not what the customer pays.
  EXPECT_EQ(view->DisplayMarginalizedGrand, "4.642.650");
  EXPECT_EQ(view->DisplayRowDiscountTotal, "423.000");
  EXPECT_EQ(view->TaxLabel, "Goods - PPN 11%");

  const InternalPreviewItem& plain = view->Items[0];
  EXPECT_TRUE(plain.SubItems.empty());
  // A line without parts has no blended margin: the text is empty, which differs from the 0% of a
  // package that earns nothing.
  EXPECT_EQ(plain.DisplayMarginBlended, "");
  EXPECT_EQ(plain.MarginBlendedPercent, 0u);
  const InternalPreviewItem& pkg = view->Items[1];
  // 112,000 earned on a cost of 1,400,000 is exactly 8%, so there is no approximation sign.
  EXPECT_EQ(pkg.DisplayMarginBlended, "8%");
  EXPECT_EQ(pkg.MarginBlendedPercent, 8u);
  EXPECT_FALSE(pkg.MarginBlendedApprox);
  ASSERT_EQ(pkg.SubItems.size(), 2u);
  // For a part, OriginalTotal is the cost of its quantity, 2 x 400,000, before margin.
  EXPECT_EQ(pkg.SubItems[0].OriginalTotal, 800'000u);
  EXPECT_EQ(pkg.SubItems[0].DisplayOriginalTotal, "800.000");
  // Details flattens the third level of the request to its descriptions.
  EXPECT_EQ(pkg.SubItems[0].Details, (std::vector<std::string>{"Powder-coated"}));
  EXPECT_TRUE(pkg.SubItems[1].Details.empty());

  const ordered_json j = toJson(*view);
  // Key names and their order are fixed here as in the customer view; this list does include cost
  // and profit.
  EXPECT_EQ(nolt::testing::jsonKeys(j), (std::vector<std::string>{"DisplayMarginalizedGrand",
                                                                  "DisplayNett",
                                                                  "TaxType",
                                                                  "ServiceCategory",
                                                                  "DisplayMarginalizedAfterTax",
                                                                  "DisplayPpn",
                                                                  "DisplayCost",
                                                                  "DisplaySell",
                                                                  "DisplayCostDisc",
                                                                  "DisplaySellDisc",
                                                                  "DisplayCostGrd",
                                                                  "DisplayGrand",
                                                                  "DisplayProfit",
                                                                  "DisplayTax",
                                                                  "DisplayMarginalizedDiscount",
                                                                  "DisplayRowDiscountTotal",
                                                                  "DisplayOriginalSubtotal",
                                                                  "DisplayOriginalDiscount",
                                                                  "DisplayOriginalGrand",
                                                                  "TaxLabel",
                                                                  "DisplayMarginalizedSubtotal",
                                                                  "Items",
                                                                  "NettProfit",
                                                                  "TaxAmount",
                                                                  "SellSubtotal",
                                                                  "MarginalizedGrandAfterTax",
                                                                  "PpnAmount",
                                                                  "CostGrand",
                                                                  "GrandTotal",
                                                                  "ProfitAmount",
                                                                  "CostSubtotal",
                                                                  "DiscountSell",
                                                                  "DiscountCost",
                                                                  "MarginalizedGrand",
                                                                  "OriginalSubtotal",
                                                                  "OriginalDiscount",
                                                                  "OriginalGrand",
                                                                  "MarginalizedSubtotal",
                                                                  "MarginalizedDiscount",
                                                                  "RowDiscountTotal",
                                                                  "TaxRateBps",
                                                                  "DiscountPercent"}));
  EXPECT_EQ(nolt::testing::jsonKeys(j["Items"][1]),
            (std::vector<std::string>{"DisplayOriginalUnitPrice",
                                      "DisplayMarginAmount",
                                      "DisplayMarginalizedTotal",
                                      "DisplayMarginBlended",
                                      "DisplayMarginalizedUnit",
                                      "Description",
                                      "DisplayOriginalTotal",
                                      "SubItems",
                                      "SellTotal",
                                      "MarginalizedUnitPrice",
                                      "MarginalizedTotal",
                                      "OriginalTotal",
                                      "OriginalUnitPrice",
                                      "CostTotal",
                                      "SellUnit",
                                      "CostUnit",
                                      "MarginAmount",
                                      "MarginBlendedPercent",
                                      "No",
                                      "Qty",
                                      "MarginPercent",
                                      "DiscountPercent",
                                      "MarginEnabled",
                                      "DiscountEnabled",
                                      "MarginBlendedApprox",
                                      "ListUnitPrice"}));
  // Parts carry SubNo, UoM and Details, which the items above lack, and have no blended margin
  // keys.
  EXPECT_EQ(nolt::testing::jsonKeys(j["Items"][1]["SubItems"][0]),
            (std::vector<std::string>{"Description",
                                      "DisplayOriginalUnitPrice",
                                      "DisplayMarginAmount",
                                      "DisplayMarginalizedTotal",
                                      "DisplayMarginalizedUnit",
                                      "DisplayOriginalTotal",
                                      "SubNo",
                                      "UoM",
                                      "Details",
                                      "Qty",
                                      "MarginPercent",
                                      "OriginalUnitPrice",
                                      "OriginalTotal",
                                      "MarginAmount",
                                      "MarginalizedUnitPrice",
                                      "MarginalizedTotal",
                                      "DiscountAmount",
                                      "ListUnitPrice",
                                      "DiscountPercent",
                                      "MarginEnabled",
                                      "DiscountEnabled"}));
  // Empty lists come out as arrays here, so a reader can loop over them without a null check.
  EXPECT_EQ(j["Items"][0]["SubItems"], ordered_json::array());
  EXPECT_EQ(j["Items"][1]["SubItems"][1]["Details"], ordered_json::array());
  EXPECT_EQ(j["NettProfit"], 242'650);
  EXPECT_EQ(j["Items"][1]["DisplayMarginBlended"], "8%");
}

TEST(BlendedMargin, Examples) {
  struct Case {
    uint64_t cost, sell;
    uint32_t percent;
    bool approx;
    const char* text;
  };
  // The percent is (sell - cost) / cost, rounded to the nearest with halves up: 101 of 200 is
  // 50.5, giving 51. approx says that the division was not exact. A loss is shown as 0, but approx
  // still follows the division: -100 of 1000 is exactly -10%, while -95 is -9.5%. A cost of 0
  // leaves nothing to divide by and gives 0%.
  const Case cases[] = {
      {300'000, 310'000, 3, true, "≈3%"},
      {200, 301, 51, true, "≈51%"},
      {1'400'000, 1'512'000, 8, false, "8%"},
      {1000, 900, 0, false, "0%"},
      {1000, 905, 0, true, "≈0%"},
      {0, 500, 0, false, "0%"},
      {0, 0, 0, false, "0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const BlendedMargin got = blendedMarginPercent(c.cost, c.sell);
    EXPECT_EQ(got.Percent, c.percent);
    EXPECT_EQ(got.Approx, c.approx);
  }
}

TEST(BlendedMargin, DisplayedForAPackageOfFreeParts) {
  // internalBreakdownOf works on a bare record, with no session or Prepare.
  QuotationData d;
  d.Currency = "IDR";
  QuotationItem pkg;
  // Having parts is what makes the item a package and gives it a blended margin, even with zero
  // amounts.
  pkg.SubItems.resize(2);
  d.Items = {pkg};
  const InternalBreakdown view = internalBreakdownOf(d);
  EXPECT_EQ(view.Items[0].DisplayMarginBlended, "0%");
  EXPECT_FALSE(view.Items[0].MarginBlendedApprox);

  // The parts still hold zeros, so the 3% comes from the package's own totals: 10,000 on 300,000
  // is 3.33%. d.Items has its own copy of pkg and must be assigned again.
  pkg.OriginalTotal = 300'000;
  pkg.Total = 310'000;
  d.Items = {pkg};
  EXPECT_EQ(internalBreakdownOf(d).Items[0].DisplayMarginBlended, "≈3%");
}

}  // namespace
}  // namespace nolt::core
