/*
 * Prices quotation lines and adds them up, in whole-number arithmetic where every sum or product
 * that could overflow is checked. buildItems goes first: it turns each input line into an item
 * priced by its own margin and discount, or, for a package, by pricing its parts and rolling them
 * up. buildPricing then takes those items and works out the discount on the whole quotation, the
 * two taxes, the profit and the customer's total. Percentages are cut down to whole currency units
 * at each step, so the order of steps affects the result. Any failure is returned as an error and
 * no partial result comes out.
 */
#include "core/pricing.h"

#include <fmt/format.h>

#include "core/checked.h"
#include "core/format.h"
#include "core/tax.h"
#include "vocab/currency.h"

namespace nolt::core {
namespace {

using vocab::currency::FormatAmount;
using vocab::currency::FormatSignedAmount;

// Selling figures of one priced unit under its own margin and discount switches.
struct UnitPricing {
  uint64_t list = 0;  // cost plus margin
  uint64_t unit = 0;  // list less the row discount
};

// The margin is added first and the discount is then taken from the raised price: cost 100 with
// 25% and 10% gives list 125, 12 off, unit 113. Returns nothing when a step overflows or the
// discount exceeds the price.
std::optional<UnitPricing> priceUnit(uint64_t cost, bool marginEnabled, uint16_t marginPercent,
                                     bool discountEnabled, uint16_t discountPercent) {
  // Both figures start at cost, so a switch that is off simply leaves its step without effect.
  UnitPricing p{cost, cost};
  if (marginEnabled) {
    auto list = applyMarkup(cost, marginPercent);
    if (!list) return std::nullopt;
    p.list = *list;
  }
  p.unit = p.list;
  if (discountEnabled) {
    auto unit = applyDiscount(p.list, discountPercent);
    if (!unit) return std::nullopt;
    p.unit = *unit;
  }
  return p;
}

Error itemOverflow(uint32_t no) {
  return errorf("item {}: amounts overflow; check the unit cost and quantity", no);
}

// partNo counts from 1, so callers pass the index plus one and the message matches the SubNo shown
// for the part.
Error partOverflow(uint32_t no, std::size_t partNo) {
  return errorf("item {} sub-item {}: amounts overflow; check the unit cost and quantity", no,
                partNo);
}

// The fields every line starts from: the cost taken as the price, nothing added or taken off.
std::optional<QuotationItem> newQuotationItem(uint32_t no, const QuotationItemInput& in,
                                              std::string_view currency) {
  // Checked before anything is filled in, for packages too, even though their total is later
  // replaced by the sum of the parts.
  auto total = checkedMul(in.UnitPrice, in.Qty);
  if (!total) return std::nullopt;
  QuotationItem item;
  item.No = no;
  item.Description = in.Description;
  item.DisplayDesc = formatDescriptionMain(in.Description);
  item.UoM = in.UoM;
  item.Qty = in.Qty;
  item.ShowSubPrices = in.ShowSubPrices;
  // Set here because a package skips priceLine; this is how the entered percentage survives the
  // roll-up.
  item.MarginPercent = in.MarginPercent;
  item.OriginalUnitPrice = item.UnitPrice = item.ListUnitPrice = in.UnitPrice;
  item.OriginalTotal = item.Total = item.ListTotal = *total;
  item.DisplayOriginalUnitPrice = item.DisplayUnitPrice = item.DisplayListUnitPrice =
      FormatAmount(currency, in.UnitPrice);
  item.DisplayOriginalTotal = item.DisplayTotal = FormatAmount(currency, *total);
  // Without a margin or discount these strings still need a formatted zero, since priceLine may
  // return before touching them.
  item.DisplayMarginAmount = item.DisplayDiscount = FormatAmount(currency, 0);
  return item;
}

// Applies the line's own margin and discount to a line without parts.
Status priceLine(QuotationItem& item, const QuotationItemInput& in, std::string_view currency) {
  // With both switches off the starting values from newQuotationItem are already right, and the
  // entered discount percentage is not copied.
  if (!in.MarginEnabled && !in.DiscountEnabled) return {};
  const uint64_t cost = in.UnitPrice;
  const uint64_t q = in.Qty;
  auto p =
      priceUnit(cost, in.MarginEnabled, in.MarginPercent, in.DiscountEnabled, in.DiscountPercent);
  if (!p) return failure(itemOverflow(item.No));
  auto listTotal = checkedMul(q, p->list);
  auto total = checkedMul(q, p->unit);
  // Cannot wrap below zero, because the unit price is the list price or something less. With list
  // 125, unit 113 and quantity 3, the totals are 375 and 339 and the discount is 36.
  auto discount = checkedMul(q, p->list - p->unit);
  // Per unit and signed: a discount larger than the margin gives a negative amount.
  auto margin = checkedSignedDifference(p->unit, cost);
  if (!listTotal || !total || !discount || !margin) return failure(itemOverflow(item.No));

  // Written only after all checks have passed, so a failing line is left unchanged.
  item.ListUnitPrice = p->list;
  item.ListTotal = *listTotal;
  item.UnitPrice = p->unit;
  item.Total = *total;
  item.DiscountAmount = *discount;
  item.MarginAmount = *margin;
  item.MarginEnabled = in.MarginEnabled;
  item.DiscountEnabled = in.DiscountEnabled;
  item.MarginPercent = in.MarginPercent;
  item.DiscountPercent = in.DiscountPercent;
  item.DisplayUnitPrice = FormatAmount(currency, item.UnitPrice);
  item.DisplayTotal = FormatAmount(currency, item.Total);
  item.DisplayListUnitPrice = FormatAmount(currency, item.ListUnitPrice);
  item.DisplayDiscount = FormatAmount(currency, item.DiscountAmount);
  item.DisplayMarginAmount = FormatSignedAmount(currency, item.MarginAmount);
  return {};
}

std::vector<QuotationSubSubItem> buildSubSubItems(const QuotationSubItemInput& in) {
  std::vector<QuotationSubSubItem> out;
  out.reserve(in.SubSubItems.size());
  for (const auto& detail : in.SubSubItems)
    out.push_back({detail.Description});
  return out;
}

// Prices each part with its own switches, independently of the others and of the line they belong
// to. The first part that overflows ends the work, and its number goes into the error.
Result<std::vector<QuotationSubItem>> buildSubItems(uint32_t no,
                                                    const std::vector<QuotationSubItemInput>& parts,
                                                    std::string_view currency) {
  std::vector<QuotationSubItem> out;
  out.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const QuotationSubItemInput& in = parts[i];
    const uint64_t cost = in.UnitCost;
    const uint64_t q = in.Qty;
    auto p =
        priceUnit(cost, in.MarginEnabled, in.MarginPercent, in.DiscountEnabled, in.DiscountPercent);
    if (!p) return failure(partOverflow(no, i + 1));
    // Kept apart from the list and selling totals so that rollUpPackage can add up cost without
    // going back to the input.
    auto originalTotal = checkedMul(q, cost);
    auto listTotal = checkedMul(q, p->list);
    auto total = checkedMul(p->unit, q);
    auto discount = checkedMul(q, p->list - p->unit);
    auto margin = checkedSignedDifference(p->unit, cost);
    if (!originalTotal || !listTotal || !total || !discount || !margin) {
      return failure(partOverflow(no, i + 1));
    }

    QuotationSubItem part;
    part.Description = in.Description;
    part.SubNo = fmt::format("{}.{}", no, i + 1);
    part.UoM = in.UoM;
    part.SubSubItems = buildSubSubItems(in);
    part.OriginalUnitPrice = cost;
    part.OriginalTotal = *originalTotal;
    part.ListUnitPrice = p->list;
    part.UnitPrice = p->unit;
    part.Total = *total;
    part.DiscountAmount = *discount;
    part.MarginAmount = *margin;
    // The percentages are stored as entered whether or not their switches are on; only the prices
    // depend on the switches.
    part.DiscountPercent = in.DiscountPercent;
    part.MarginPercent = in.MarginPercent;
    part.DiscountEnabled = in.DiscountEnabled;
    part.MarginEnabled = in.MarginEnabled;
    part.Qty = in.Qty;
    part.DisplayUnitPrice = FormatAmount(currency, part.UnitPrice);
    part.DisplayTotal = FormatAmount(currency, part.Total);
    part.DisplayListPrice = FormatAmount(currency, part.ListUnitPrice);
    part.DisplayDiscount = FormatAmount(currency, part.DiscountAmount);
    part.DisplayMarginAmount = FormatSignedAmount(currency, part.MarginAmount);
    out.push_back(std::move(part));
  }
  return out;
}

// A package line takes its figures from its parts; whatever its own switches computed is
// replaced, except the margin percentage it was given.
Status rollUpPackage(QuotationItem& item, std::string_view currency) {
  // Sums run in locals and reach the item only after the last check. Parts costing 300 and 200,
  // listed at 375 and 200 and sold at 339 and 200, give cost 500, list 575, sell 539 and discount
  // 36.
  uint64_t cost = 0, list = 0, sell = 0, discount = 0;
  for (const QuotationSubItem& part : item.SubItems) {
    // A part does not store its list total, so it is multiplied out again. If that fails, the sums
    // that depend on it are empty as well and the single test below catches it.
    auto partList = checkedMul(part.ListUnitPrice, part.Qty);
    auto c = partList ? checkedAdd(cost, part.OriginalTotal) : std::nullopt;
    auto l = partList ? checkedAdd(list, *partList) : std::nullopt;
    auto s = checkedAdd(sell, part.Total);
    auto d = checkedAdd(discount, part.DiscountAmount);
    if (!c || !l || !s || !d) return failure(itemOverflow(item.No));
    cost = *c, list = *l, sell = *s, discount = *d;
  }
  // Measured against the list sum, not against cost: 36 off 575 gives 3600 / 575 = 6.
  auto percent = packageDiscountPercent(list, discount);
  auto margin = checkedSignedDifference(sell, cost);
  if (!percent || !margin) return failure(itemOverflow(item.No));

  // Unit figure and total are set to the same sum, so the package's own quantity plays no part in
  // its price.
  item.OriginalUnitPrice = item.OriginalTotal = cost;
  item.ListUnitPrice = item.ListTotal = list;
  item.UnitPrice = item.Total = sell;
  item.DiscountAmount = discount;
  item.DiscountEnabled = discount > 0;
  // The percentage of a package is at most 100: the discount never exceeds the list sum.
  item.DiscountPercent = static_cast<uint16_t>(*percent);
  // The margin lies in the parts, so the line's own switch is cleared while the amount next to it
  // still shows the overall gain or loss.
  item.MarginEnabled = false;
  item.MarginAmount = *margin;
  item.DisplayOriginalUnitPrice = item.DisplayOriginalTotal = FormatAmount(currency, cost);
  item.DisplayUnitPrice = item.DisplayTotal = FormatAmount(currency, sell);
  item.DisplayListUnitPrice = FormatAmount(currency, list);
  item.DisplayDiscount = FormatAmount(currency, discount);
  item.DisplayMarginAmount = FormatSignedAmount(currency, *margin);
  return {};
}

}  // namespace

// Multiplies before dividing, so that small amounts keep their margin: 150 at 33% gives 4950 / 100
// = 49 and a price of 199. The product must fit in 64 bits, so a very large cost can fail even
// where the final price would fit.
std::optional<uint64_t> applyMarkup(uint64_t cost, uint16_t marginPercent) {
  auto product = checkedMul(cost, marginPercent);
  if (!product) return std::nullopt;
  return checkedAdd(cost, *product / 100);
}

// The amount taken off is rounded down, which leaves the price rounded up: 99 at 10% takes off 9
// and gives 90.
std::optional<uint64_t> applyDiscount(uint64_t price, uint16_t discountPercent) {
  auto product = checkedMul(price, discountPercent);
  if (!product) return std::nullopt;
  const uint64_t off = *product / 100;
  // A discount above 100% would take off more than the price; validation keeps it at 100.
  if (off > price) return std::nullopt;
  return price - off;
}

// Rounded down, so a discount under 1% of the list sum shows as 0. A zero list sum gives 0 rather
// than a division by zero.
std::optional<uint64_t> packageDiscountPercent(uint64_t listSum, uint64_t discountSum) {
  if (listSum == 0) return 0;
  auto product = checkedMul(discountSum, 100);
  if (!product) return std::nullopt;
  return *product / listSum;
}

// The returned items keep the input order and are numbered from 1. One failing line fails the
// whole call.
Result<std::vector<QuotationItem>> buildItems(const std::vector<QuotationItemInput>& items,
                                              std::string_view currency) {
  std::vector<QuotationItem> out;
  out.reserve(items.size());
  uint32_t no = 0;
  for (const QuotationItemInput& in : items) {
    ++no;
    auto item = newQuotationItem(no, in, currency);
    if (!item) return failure(itemOverflow(no));
    // A line is either plain or a package. Only a plain line applies its own switches and gets its
    // bullets split out; a package leaves DescriptionLines empty.
    if (in.SubItems.empty()) {
      if (auto st = priceLine(*item, in, currency); !st) return failure(st.error());
      const SplitDescription split = splitDescriptionLines(in.Description);
      for (std::size_t i = 0; i < split.Bullets.size(); ++i) {
        item->DescriptionLines.push_back({fmt::format("{}.{}", no, i + 1), split.Bullets[i]});
      }
    } else {
      auto parts = buildSubItems(no, in.SubItems, currency);
      if (!parts) return failure(parts.error());
      // The parts must be in the item before rollUpPackage runs, since it reads them from there;
      // with none, every figure of the line would become zero.
      item->SubItems = std::move(*parts);
      if (auto st = rollUpPackage(*item, currency); !st) return failure(st.error());
    }
    out.push_back(std::move(*item));
  }
  return out;
}

// With cost 500, sell 1000 and a 10% discount, the selling total is 900. If the pph22 tax comes to
// 15 and the ppn tax to 99, profit is 400, profit after tax 385, and the customer pays 999.
Result<PricingSummary> buildPricing(const std::vector<QuotationItem>& items,
                                    uint8_t discountPercent, uint16_t ppnBps, uint16_t pph22Bps) {
  const Error overflow("quotation totals overflow; check the unit costs and quantities");
  PricingSummary s;
  for (const QuotationItem& item : items) {
    // A plain line brings its own discount; for a package the parts are added up afresh, not on
    // top of the line's figure, which already holds their sum.
    uint64_t rowDiscount = item.DiscountAmount;
    if (!item.SubItems.empty()) {
      rowDiscount = 0;
      for (const QuotationSubItem& part : item.SubItems) {
        auto d = checkedAdd(rowDiscount, part.DiscountAmount);
        if (!d) return failure(overflow);
        rowDiscount = *d;
      }
    }
    auto cost = checkedAdd(s.OriginalSubtotal, item.OriginalTotal);
    // item.Total already has the row discounts taken off. RowDiscountTotal is kept for information
    // and must not be subtracted again.
    auto sell = checkedAdd(s.MarginalizedSubtotal, item.Total);
    auto rows = checkedAdd(s.RowDiscountTotal, rowDiscount);
    if (!cost || !sell || !rows) return failure(overflow);
    s.OriginalSubtotal = *cost;
    s.MarginalizedSubtotal = *sell;
    s.RowDiscountTotal = *rows;
  }
  // The discount on the whole quotation applies to the selling side only, so the cost total equals
  // the cost subtotal.
  s.OriginalDiscount = 0;
  s.OriginalGrand = s.OriginalSubtotal;

  auto wholeDiscount = checkedMul(discountPercent, s.MarginalizedSubtotal);
  // Rejects a discount larger than the subtotal, which would make the unsigned subtraction below
  // wrap round.
  if (!wholeDiscount || *wholeDiscount / 100 > s.MarginalizedSubtotal) return failure(overflow);
  s.MarginalizedDiscount = *wholeDiscount / 100;
  s.MarginalizedGrand = s.MarginalizedSubtotal - s.MarginalizedDiscount;

  // Worked out on the discounted selling total and then taken off it, so it lowers the net profit
  // but not the amount the customer pays.
  auto pph22 = calcTax(s.MarginalizedGrand, pph22Bps);
  if (!pph22 || *pph22 > s.MarginalizedGrand) return failure(overflow);
  s.TaxAmount = *pph22;
  s.MarginalizedGrandAfterTax = s.MarginalizedGrand - s.TaxAmount;

  // Profit is measured before this tax and nett after it, both against full cost; either can be
  // negative.
  auto profit = checkedSignedDifference(s.MarginalizedGrand, s.OriginalSubtotal);
  auto nett = checkedSignedDifference(s.MarginalizedGrandAfterTax, s.OriginalSubtotal);
  if (!profit || !nett) return failure(overflow);
  s.ProfitAmount = *profit;
  s.NettProfit = *nett;

  // Uses the same base as the first tax, not the amount left after it, and is added on top for the
  // customer. It does not enter either profit figure.
  auto ppn = calcTax(s.MarginalizedGrand, ppnBps);
  // An overflow in the tax leaves grand empty as well, so one test covers both, and ppn is safe to
  // read after it.
  auto grand = ppn ? checkedAdd(s.MarginalizedGrand, *ppn) : std::nullopt;
  if (!grand) return failure(overflow);
  s.PpnAmount = *ppn;
  s.CustomerGrandTotal = *grand;
  return s;
}

}  // namespace nolt::core
