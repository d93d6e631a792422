/*
 * Checks the pricing arithmetic on integer amounts. Input lines pass through buildItems, which
 * adds the margin to the cost to get a list price, takes the discount off that, and sums the parts
 * of a package into its line. The resulting items then go to buildPricing with a quotation
 * discount in percent and two tax rates in basis points, PPN and services tax. Fractions are
 * dropped, and an amount that does not fit is refused with an error, so a result must be checked
 * before it is used.
 */
#include "core/pricing.h"

#include <gtest/gtest.h>

#include "core/tax.h"
#include "testing.h"
#include "worked_example.h"

namespace nolt::core {
namespace {

// UnitPrice on the input is the seller's cost, not a selling price. Switch and percent are
// separate, so a test can leave a percent set with its switch off.
QuotationItemInput line(uint64_t cost, uint32_t qty, bool marginOn, uint16_t margin,
                        bool discountOn, uint16_t discount) {
  QuotationItemInput in;
  in.Description = "Line";
  in.UoM = "unit";
  in.UnitPrice = cost;
  in.Qty = qty;
  in.MarginEnabled = marginOn;
  in.MarginPercent = margin;
  in.DiscountEnabled = discountOn;
  in.DiscountPercent = discount;
  return in;
}

QuotationSubItemInput part(uint64_t cost, uint32_t qty, bool marginOn, uint16_t margin,
                           bool discountOn, uint16_t discount) {
  // Filled by position: the percents come margin first, but the switches come discount first. Both
  // switches are bool, so swapping them would still compile.
  return {"Part", "pc", cost, qty, margin, discount, discountOn, marginOn, {}};
}

// The company's worked example, the one place its line and total figures are asserted.
std::vector<QuotationItemInput> workedExample() {
  return testing::workedExample().Items;
}

TEST(Builder, WorkedExampleLines) {
  auto items = buildItems(workedExample(), "IDR");
  ASSERT_OK(items);
  ASSERT_EQ(items->size(), 2u);

  const QuotationItem& plain = (*items)[0];
  // Cost 1,000,000 plus 25% is the list price 1,250,000; 10% off gives 1,125,000, and three pieces
  // make 3,375,000. The discount amount covers the three pieces, 3 x 125,000, while the margin
  // amount is per piece: 1,125,000 - 1,000,000.
  EXPECT_EQ(plain.ListUnitPrice, 1'250'000u);
  EXPECT_EQ(plain.UnitPrice, 1'125'000u);
  EXPECT_EQ(plain.Total, 3'375'000u);
  EXPECT_EQ(plain.ListTotal, 3'750'000u);
  EXPECT_EQ(plain.DiscountAmount, 375'000u);
  EXPECT_EQ(plain.MarginAmount, 125'000);
  EXPECT_EQ(plain.OriginalTotal, 3'000'000u);
  EXPECT_EQ(plain.DisplayTotal, "3.375.000");
  EXPECT_EQ(plain.DisplayListUnitPrice, "1.250.000");
  EXPECT_EQ(plain.DisplayDiscount, "375.000");
  EXPECT_EQ(plain.DisplayMarginAmount, "125.000");

  const QuotationItem& pkg = (*items)[1];
  ASSERT_EQ(pkg.SubItems.size(), 2u);
  const QuotationSubItem& p1 = pkg.SubItems[0];
  EXPECT_EQ(p1.SubNo, "2.1");
  EXPECT_EQ(p1.ListUnitPrice, 480'000u);
  EXPECT_EQ(p1.UnitPrice, 456'000u);
  EXPECT_EQ(p1.Total, 912'000u);
  EXPECT_EQ(p1.DiscountAmount, 48'000u);
  EXPECT_EQ(p1.MarginAmount, 56'000);
  EXPECT_EQ(pkg.SubItems[1].SubNo, "2.2");
  EXPECT_EQ(pkg.SubItems[1].Total, 600'000u);
  EXPECT_EQ(pkg.SubItems[1].DisplayMarginAmount, "0");

  // The package sums its parts: cost 800,000 + 600,000, sold 912,000 + 600,000, list 960,000 +
  // 600,000. Its percent is worked back from the amounts: 48,000 of 1,560,000 is about 3.1%, cut
  // to 3. Its margin is the whole difference, 1,512,000 - 1,400,000.
  EXPECT_EQ(pkg.OriginalTotal, 1'400'000u);
  EXPECT_EQ(pkg.OriginalUnitPrice, 1'400'000u);
  EXPECT_EQ(pkg.Total, 1'512'000u);
  EXPECT_EQ(pkg.UnitPrice, 1'512'000u);
  EXPECT_EQ(pkg.ListUnitPrice, 1'560'000u);
  EXPECT_EQ(pkg.DiscountAmount, 48'000u);
  EXPECT_TRUE(pkg.DiscountEnabled);
  EXPECT_EQ(pkg.DiscountPercent, 3);
  EXPECT_EQ(pkg.MarginAmount, 112'000);
  EXPECT_EQ(pkg.DisplayListUnitPrice, "1.560.000");
  EXPECT_TRUE(pkg.DescriptionLines.empty());
}

TEST(Builder, WorkedExampleTotals) {
  auto items = buildItems(workedExample(), "IDR");
  ASSERT_OK(items);

  // The 5% is taken from 4,887,000, a subtotal that already has the row discounts in it; the
  // 423,000 is reported and not subtracted again. PPN is added on top of 4,642,650 for the
  // customer and leaves the profit alone: 4,642,650 - 4,400,000.
  auto goods = buildPricing(*items, 5, ppnRateBps, 0);
  ASSERT_OK(goods);
  EXPECT_EQ(goods->MarginalizedSubtotal, 4'887'000u);
  EXPECT_EQ(goods->RowDiscountTotal, 423'000u);
  EXPECT_EQ(goods->MarginalizedDiscount, 244'350u);
  EXPECT_EQ(goods->MarginalizedGrand, 4'642'650u);
  EXPECT_EQ(goods->PpnAmount, 510'691u);  // 510,691.5 truncated
  EXPECT_EQ(goods->CustomerGrandTotal, 5'153'341u);
  EXPECT_EQ(goods->OriginalSubtotal, 4'400'000u);
  EXPECT_EQ(goods->OriginalGrand, 4'400'000u);
  EXPECT_EQ(goods->ProfitAmount, 242'650);
  EXPECT_EQ(goods->TaxAmount, 0u);
  EXPECT_EQ(goods->NettProfit, 242'650);

  // Services tax works the other way round: the customer still pays 4,642,650, and the 2%, 92,853,
  // comes out of the seller's profit.
  auto services = buildPricing(*items, 5, 0, servicesNonConstrRateBps);
  ASSERT_OK(services);
  EXPECT_EQ(services->PpnAmount, 0u);
  EXPECT_EQ(services->CustomerGrandTotal, 4'642'650u);
  EXPECT_EQ(services->TaxAmount, 92'853u);
  EXPECT_EQ(services->MarginalizedGrandAfterTax, 4'549'797u);
  EXPECT_EQ(services->ProfitAmount, 242'650);
  EXPECT_EQ(services->NettProfit, 149'797);
}

TEST(Builder, LinePricingEdges) {
  struct Case {
    const char* name;
    QuotationItemInput in;
    uint64_t unit, total, discount;
    int64_t margin;
    const char* marginText;
  };
  // In the first case 7 becomes 77 with the margin, and 3 x 77 = 231 is the discount for the whole
  // line; the margin is then -7, the cost lost on each piece.
  const Case cases[] = {
      // 1000% margin then 100% discount: sold for nothing, the whole list price given away.
      {"full discount", line(7, 3, true, 1000, true, 100), 0, 0, 3 * 11 * 7, -7, "-7"},
      {"zero margin enabled", line(500, 2, true, 0, false, 0), 500, 1000, 0, 0, "0"},
      // 10% of 999 is 99.9: the margin rounds down to 99.
      {"margin truncates", line(999, 1, true, 10, false, 0), 1098, 1098, 0, 99, "99"},
      // 15% off 101 is 15.15: 15 comes off, the price stays in the seller's favour.
      {"discount truncates", line(101, 1, false, 0, true, 15), 86, 86, 15, -15, "-15"},
      {"switches off", line(250, 4, false, 40, false, 30), 250, 1000, 0, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto items = buildItems({c.in}, "IDR");
    ASSERT_OK(items);
    const QuotationItem& it = (*items)[0];
    EXPECT_EQ(it.UnitPrice, c.unit);
    EXPECT_EQ(it.Total, c.total);
    EXPECT_EQ(it.DiscountAmount, c.discount);
    EXPECT_EQ(it.MarginAmount, c.margin);
    EXPECT_EQ(it.DisplayMarginAmount, c.marginText);
  }
}

TEST(Builder, SwitchesOffClearDiscountButKeepMarginPercent) {
  auto items = buildItems({line(250, 4, false, 40, false, 30)}, "USD");
  ASSERT_OK(items);
  const QuotationItem& it = (*items)[0];
  EXPECT_FALSE(it.MarginEnabled);
  EXPECT_EQ(it.MarginPercent, 40);
  EXPECT_FALSE(it.DiscountEnabled);
  EXPECT_EQ(it.DiscountPercent, 0);
  EXPECT_EQ(it.DisplayMarginAmount, "0.00");
  EXPECT_EQ(it.DisplayDiscount, "0.00");
  EXPECT_EQ(it.DisplayTotal, "10.00");
}

TEST(Builder, PackageWithoutDiscountsAndFreeParts) {
  QuotationItemInput package = line(0, 1, false, 0, true, 50);
  package.SubItems = {part(0, 3, true, 20, false, 0), part(0, 1, false, 0, false, 0)};
  auto items = buildItems({package}, "IDR");
  ASSERT_OK(items);
  const QuotationItem& it = (*items)[0];
  // The line's own discount switch is overwritten by the rollup of its parts.
  EXPECT_FALSE(it.DiscountEnabled);
  // The parts' list total is 0, so there is nothing to divide by when the percent is worked out;
  // the result has to be 0.
  EXPECT_EQ(it.DiscountPercent, 0);
  EXPECT_EQ(it.Total, 0u);
  EXPECT_EQ(it.DisplayDiscount, "0");
}

TEST(Builder, DescriptionBulletsBecomeNumberedLines) {
  QuotationItemInput first = line(1, 1, false, 0, false, 0);
  QuotationItemInput second = line(1, 1, false, 0, false, 0);
  // A bullet needs text after its dash. The lone dash therefore joins the main text, giving "Pump
  // set -", and does not use up a number: the next bullet is 2.2. The leading 2 is the line's
  // position in the quotation.
  second.Description = "Pump set\r\n- 2 units\n-\n- <spare> seals & gaskets";
  auto items = buildItems({first, second}, "IDR");
  ASSERT_OK(items);
  EXPECT_TRUE((*items)[0].DescriptionLines.empty());
  const QuotationItem& it = (*items)[1];
  EXPECT_EQ(it.No, 2u);
  EXPECT_EQ(it.DisplayDesc, "<div class=\"desc-main\">Pump set -</div>");
  ASSERT_EQ(it.DescriptionLines.size(), 2u);
  EXPECT_EQ(it.DescriptionLines[0], (DescriptionLine{"2.1", "2 units"}));
  EXPECT_EQ(it.DescriptionLines[1], (DescriptionLine{"2.2", "<spare> seals & gaskets"}));
}

// Absurd inputs must be refused by name, never priced with a wrapped-around amount.
TEST(Builder, OverflowIsRefusedNamingTheItem) {
  QuotationItemInput package = line(0, 1, false, 0, false, 0);
  package.SubItems = {part(1, 1, false, 0, false, 0),
                      part(100'000'000'000'000'000ull, 1, true, 1000, false, 0)};
  // Each part is 2^63 and fits; their sum is 2^64, one more than the type can hold, and would wrap
  // to 0. The message then names the item alone, since no single part is too large.
  QuotationItemInput hugeSum = line(0, 1, false, 0, false, 0);
  hugeSum.SubItems = {part(UINT64_MAX / 2 + 1, 1, false, 0, false, 0),
                      part(UINT64_MAX / 2 + 1, 1, false, 0, false, 0)};
  struct Case {
    const char* name;
    std::vector<QuotationItemInput> items;
    const char* message;
  };
  // An amount is refused when a step on the way overflows, even if the result would fit: 10^17 x
  // 1000 is 10^20, past the limit of about 1.8 x 10^19, though the finished price would be 1.1 x
  // 10^18. In the quantity case the line total itself, 2 x 10^19, is too large.
  const Case cases[] = {
      {"margin on a huge cost",
       {line(1, 1, false, 0, false, 0), line(100'000'000'000'000'000ull, 1, true, 1000, false, 0)},
       "item 2: amounts overflow; check the unit cost and quantity"},
      {"huge quantity",
       {line(5'000'000'000ull, 4'000'000'000u, false, 0, false, 0)},
       "item 1: amounts overflow; check the unit cost and quantity"},
      {"discount on a huge list price",
       {line(UINT64_MAX / 50, 1, false, 0, true, 60)},
       "item 1: amounts overflow; check the unit cost and quantity"},
      {"part", {package}, "item 1 sub-item 2: amounts overflow; check the unit cost and quantity"},
      {"package sum", {hugeSum}, "item 1: amounts overflow; check the unit cost and quantity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto items = buildItems(c.items, "IDR");
    ASSERT_FALSE(items.has_value());
    EXPECT_EQ(items.error().message(), c.message);
  }
}

TEST(Builder, TotalsOverflowIsRefused) {
  // Each line fits, and three of them add up to exactly the maximum; the fourth goes over.
  const uint64_t big = UINT64_MAX / 3;
  auto items = buildItems({line(big, 1, false, 0, false, 0), line(big, 1, false, 0, false, 0),
                           line(big, 1, false, 0, false, 0), line(big, 1, false, 0, false, 0)},
                          "IDR");
  ASSERT_OK(items);
  auto sum = buildPricing(*items, 0, 0, 0);
  ASSERT_FALSE(sum.has_value());
  EXPECT_EQ(sum.error().message(),
            "quotation totals overflow; check the unit costs and quantities");

  // Representable lines whose discount or tax product is not.
  auto one = buildItems({line(UINT64_MAX / 10, 1, false, 0, false, 0)}, "IDR");
  ASSERT_OK(one);
  // Rates multiply before they divide: 1100 or 175 basis points, or 50 percent, of a tenth of the
  // maximum overflow in the product, though the amount itself would fit.
  EXPECT_FALSE(buildPricing(*one, 0, ppnRateBps, 0).has_value());
  EXPECT_FALSE(buildPricing(*one, 0, 0, servicesConstrRateBps).has_value());
  EXPECT_FALSE(buildPricing(*one, 50, 0, 0).has_value());

  // A profit of 10^19 is representable unsigned but not as a signed figure.
  auto rich = buildItems({line(10'000'000'000'000'000ull, 100, true, 1000, false, 0)}, "IDR");
  ASSERT_OK(rich);
  EXPECT_FALSE(buildPricing(*rich, 0, 0, 0).has_value());
}

TEST(Builder, LossMakingQuotationHasNegativeProfit) {
  auto items = buildItems({line(1000, 1, false, 0, true, 10)}, "IDR");
  ASSERT_OK(items);
  // The services tax is charged on the 900 sold, not on the profit, so it deepens the loss from
  // -100 to -115.
  auto s = buildPricing(*items, 0, 0, servicesConstrRateBps);
  ASSERT_OK(s);
  EXPECT_EQ(s->MarginalizedGrand, 900u);
  EXPECT_EQ(s->TaxAmount, 15u);  // 1.75% of 900 = 15.75, truncated
  EXPECT_EQ(s->ProfitAmount, -100);
  EXPECT_EQ(s->NettProfit, -115);
}

}  // namespace
}  // namespace nolt::core
