/*
 * Builds two views of a prepared quotation, one for the customer and one with cost set against
 * price, and turns either into JSON. Each view is filled by copying fields from a QuotationData,
 * with its lines converted one by one and kept in order; a package line in the breakdown also has
 * its parts converted. Amounts are not priced again here: they are copied or formatted in the
 * quotation's currency. The one figure worked out here is the blended margin of a package, taken
 * from its cost and selling totals. The JSON step works on a finished view and hands it to the
 * field tables declared in the header.
 */
#include "core/preview.h"

#include <fmt/format.h>

#include "vocab/currency.h"

namespace nolt::core {
namespace {

using nlohmann::ordered_json;
using vocab::currency::FormatAmount;
using vocab::currency::FormatSignedAmount;

// 200 times a 64-bit difference needs more than 64 bits; 128 keep the percentage exact.
using Wide = __int128;

// The values are matched to CustomerPreviewItem by position, not by name, so this list must follow
// the declaration order of that struct. Swapping two neighbours of the same type, such as
// DisplayUnitPrice and DisplayTotal, still compiles and puts each figure under the wrong name.
CustomerPreviewItem customerItem(const QuotationItem& it) {
  return {
      it.Description,          it.DisplayDesc,      it.UoM,          it.DisplayOriginalUnitPrice,
      it.DisplayOriginalTotal, it.DisplayUnitPrice, it.DisplayTotal, it.DescriptionLines,
      it.OriginalUnitPrice,    it.OriginalTotal,    it.UnitPrice,    it.Total,
      it.DiscountEnabled,      it.DiscountPercent,  it.No,           it.Qty};
}

// Converts one part of a package. The display strings are formatted here from the part's numbers,
// so each string and the number beside it come from the same source field.
InternalPreviewSubItem internalSubItem(const QuotationSubItem& p, std::string_view currency) {
  InternalPreviewSubItem s;
  // OriginalUnitPrice times Qty, as pricing computed (and checked) it.
  const uint64_t originalTotal = p.OriginalTotal;
  s.Description = p.Description;
  s.DisplayOriginalUnitPrice = FormatAmount(currency, p.OriginalUnitPrice);
  // The margin is signed because a discount can push the selling price below cost, so it needs the
  // signed formatter; the other amounts are unsigned.
  s.DisplayMarginAmount = FormatSignedAmount(currency, p.MarginAmount);
  s.DisplayMarginalizedTotal = FormatAmount(currency, p.Total);
  s.DisplayMarginalizedUnit = FormatAmount(currency, p.UnitPrice);
  s.DisplayOriginalTotal = FormatAmount(currency, originalTotal);
  s.SubNo = p.SubNo;
  s.UoM = p.UoM;
  // Only the description text of each detail is carried over, in the order of the source list.
  for (const QuotationSubSubItem& d : p.SubSubItems)
    s.Details.push_back(d.Description);
  s.Qty = p.Qty;
  s.MarginPercent = p.MarginPercent;
  s.OriginalUnitPrice = p.OriginalUnitPrice;
  s.OriginalTotal = originalTotal;
  s.MarginAmount = p.MarginAmount;
  s.MarginalizedUnitPrice = p.UnitPrice;
  s.MarginalizedTotal = p.Total;
  s.DiscountAmount = p.DiscountAmount;
  s.ListUnitPrice = p.ListUnitPrice;
  s.DiscountPercent = p.DiscountPercent;
  s.MarginEnabled = p.MarginEnabled;
  s.DiscountEnabled = p.DiscountEnabled;
  return s;
}

// Converts one line. Its display strings are taken ready-made from the prepared item, unlike those
// of its parts, which internalSubItem formats with the currency.
InternalPreviewItem internalItem(const QuotationItem& it, std::string_view currency) {
  InternalPreviewItem out;
  out.DisplayOriginalUnitPrice = it.DisplayOriginalUnitPrice;
  out.DisplayMarginAmount = it.DisplayMarginAmount;
  out.DisplayMarginalizedTotal = it.DisplayTotal;
  out.DisplayMarginalizedUnit = it.DisplayUnitPrice;
  out.Description = it.Description;
  out.DisplayOriginalTotal = it.DisplayOriginalTotal;
  for (const QuotationSubItem& p : it.SubItems)
    out.SubItems.push_back(internalSubItem(p, currency));
  // A line without parts keeps the defaults: percentage 0, not approximate, and an empty display
  // string. An empty string therefore tells a plain line from a package whose blended margin is 0,
  // which shows "0%".
  if (!it.SubItems.empty()) {
    // The parts' cost and selling sums are the package's own, which pricing checked.
    const BlendedMargin blended = blendedMarginPercent(it.OriginalTotal, it.Total);
    out.MarginBlendedPercent = blended.Percent;
    out.MarginBlendedApprox = blended.Approx;
    out.DisplayMarginBlended =
        fmt::format("{}{}%", blended.Approx ? "\u2248" : "", blended.Percent);
  }
  // The same source figures go out under several names: Total as SellTotal and MarginalizedTotal,
  // UnitPrice as SellUnit and MarginalizedUnitPrice. A change to one source must reach every copy,
  // or the view contradicts itself.
  out.SellTotal = it.Total;
  out.MarginalizedUnitPrice = it.UnitPrice;
  out.MarginalizedTotal = it.Total;
  out.OriginalTotal = it.OriginalTotal;
  out.OriginalUnitPrice = it.OriginalUnitPrice;
  out.CostTotal = it.OriginalTotal;
  out.SellUnit = it.UnitPrice;
  out.CostUnit = it.OriginalUnitPrice;
  out.MarginAmount = it.MarginAmount;
  out.No = it.No;
  out.Qty = it.Qty;
  out.MarginPercent = it.MarginPercent;
  out.DiscountPercent = it.DiscountPercent;
  out.MarginEnabled = it.MarginEnabled;
  out.DiscountEnabled = it.DiscountEnabled;
  out.ListUnitPrice = it.ListUnitPrice;
  return out;
}

}  // namespace

// Cost 300 and sell 310 give diff 10 and (2000 + 300) / 600 = 3, marked approximate because 1000 %
// 300 is 100. Cost 200 and sell 201 are exactly 0.5% apart and give 400 / 400 = 1.
BlendedMargin blendedMarginPercent(uint64_t costTotal, uint64_t sellTotal) {
  // A zero cost has no percentage and would divide by zero below, so the result is 0 and not
  // approximate.
  if (costTotal == 0) return {};
  const Wide cost = costTotal;
  // The cast comes before the subtraction so that a sell total below cost gives a negative number
  // instead of wrapping round in unsigned arithmetic.
  const Wide diff = static_cast<Wide>(sellTotal) - cost;
  // (200·diff + cost) / (2·cost) rounds a positive margin half up; C++ division truncates
  // toward zero, as the figure is defined.
  const Wide percent = (200 * diff + cost) / (2 * cost);
  BlendedMargin out;
  // A loss leaves Percent at 0: cost 100 and sell 90 give (-2000 + 100) / 200 = -9, which is not
  // stored. A very small cost can push the figure past 32 bits, so it is capped before the
  // narrowing cast.
  if (percent > 0) {
    out.Percent = percent > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(percent);
  }
  // Tested on the exact ratio, not on the rounded figure, so it also holds for a loss: cost 300
  // and sell 290 leave a remainder of -100 and count as approximate.
  out.Approx = (100 * diff) % cost != 0;
  return out;
}

// Copies the figures and their display strings side by side without formatting anything, so the
// two agree only as far as they already do in the prepared record.
CustomerPreview customerPreviewOf(const QuotationData& d) {
  CustomerPreview v;
  v.Incoterm = d.Incoterm;
  v.Subject = d.Subject;
  v.Note = d.Note;
  v.RecipientName = d.RecipientName;
  v.RecipientCompany = d.RecipientCompany;
  v.RecipientAddress = d.RecipientAddress;
  v.QuoteNumber = d.QuoteNumber;
  v.Date = d.Date;
  v.ValidUntil = d.ValidUntil;
  v.DisplayPpnAmount = d.DisplayPpnAmount;
  v.DisplaySubTotal = d.DisplaySubTotal;
  v.DisplayDiscountAmount = d.DisplayDiscountAmount;
  v.DisplayGrandTotal = d.DisplayGrandTotal;
  for (const QuotationItem& it : d.Items)
    v.Items.push_back(customerItem(it));
  v.SubTotal = d.SubTotal;
  v.OriginalGrandTotal = d.OriginalGrandTotal;
  v.DiscountAmount = d.DiscountAmount;
  v.GrandTotal = d.GrandTotal;
  v.PpnAmount = d.PpnAmount;
  v.OriginalSubTotal = d.OriginalSubTotal;
  v.OriginalDiscountAmount = d.OriginalDiscountAmount;
  v.RevisionID = d.RevisionID;
  v.DiscountPercent = d.DiscountPercent;
  // The lead time text changes its name on the way, from LeadTime to DisplayLeadTime; the numeric
  // parts below keep theirs.
  v.DisplayLeadTime = d.LeadTime;
  v.LeadTimeYears = d.LeadTimeYears;
  v.LeadTimeMonths = d.LeadTimeMonths;
  v.LeadTimeWeeks = d.LeadTimeWeeks;
  v.LeadTimeDays = d.LeadTimeDays;
  v.Validity = d.Validity;
  v.PaymentTerm = d.PaymentTerm;
  return v;
}

// Strings the record already holds are copied; the others are formatted here from the numbers that
// are stored again further down.
InternalBreakdown internalBreakdownOf(const QuotationData& d) {
  // A view into the record, not a copy, so it is good only while d is alive; the results are
  // stored as strings of their own.
  const std::string_view cur = d.Currency;
  InternalBreakdown v;
  v.DisplayMarginalizedGrand = FormatAmount(cur, d.SellGrandTotal);
  v.DisplayNett = d.DisplayNettProfit;
  v.TaxType = d.TaxType;
  v.ServiceCategory = d.ServiceCategory;
  v.DisplayMarginalizedAfterTax = FormatAmount(cur, d.MarginalizedGrandAfterTax);
  v.DisplayPpn = d.DisplayPpnAmount;
  v.DisplayCost = FormatAmount(cur, d.OriginalSubTotal);
  v.DisplaySell = FormatAmount(cur, d.SubTotal);
  v.DisplayCostDisc = FormatAmount(cur, d.OriginalDiscountAmount);
  v.DisplaySellDisc = d.DisplayDiscountAmount;
  v.DisplayCostGrd = FormatAmount(cur, d.OriginalGrandTotal);
  v.DisplayGrand = d.DisplayGrandTotal;
  // Profit can be negative, so it takes the signed formatter.
  v.DisplayProfit = FormatSignedAmount(cur, d.ProfitAmount);
  v.DisplayTax = d.DisplayTaxAmount;
  v.DisplayMarginalizedDiscount = FormatAmount(cur, d.DiscountAmount);
  v.DisplayRowDiscountTotal = FormatAmount(cur, d.RowDiscountTotal);
  v.DisplayOriginalSubtotal = FormatAmount(cur, d.OriginalSubTotal);
  v.DisplayOriginalDiscount = FormatAmount(cur, d.OriginalDiscountAmount);
  v.DisplayOriginalGrand = FormatAmount(cur, d.OriginalGrandTotal);
  v.TaxLabel = d.TaxLabel;
  v.DisplayMarginalizedSubtotal = FormatAmount(cur, d.SubTotal);
  for (const QuotationItem& it : d.Items)
    v.Items.push_back(internalItem(it, cur));
  v.NettProfit = d.NettProfit;
  v.TaxAmount = d.TaxAmount;
  v.SellSubtotal = d.SubTotal;
  v.MarginalizedGrandAfterTax = d.MarginalizedGrandAfterTax;
  v.PpnAmount = d.PpnAmount;
  v.CostGrand = d.OriginalGrandTotal;
  v.GrandTotal = d.GrandTotal;
  v.ProfitAmount = d.ProfitAmount;
  v.CostSubtotal = d.OriginalSubTotal;
  v.DiscountSell = d.DiscountAmount;
  v.DiscountCost = d.OriginalDiscountAmount;
  // SellGrandTotal and GrandTotal are separate figures in the record: the first feeds
  // MarginalizedGrand, the second GrandTotal.
  v.MarginalizedGrand = d.SellGrandTotal;
  v.OriginalSubtotal = d.OriginalSubTotal;
  v.OriginalDiscount = d.OriginalDiscountAmount;
  v.OriginalGrand = d.OriginalGrandTotal;
  v.MarginalizedSubtotal = d.SubTotal;
  v.MarginalizedDiscount = d.DiscountAmount;
  v.RowDiscountTotal = d.RowDiscountTotal;
  v.TaxRateBps = d.TaxRateBps;
  v.DiscountPercent = d.DiscountPercent;
  return v;
}

// The ordered JSON type keeps keys in the order they are inserted, where the library's default
// object type would sort them by name.
ordered_json toJson(const CustomerPreview& v) {
  return fields::write(v);
}

ordered_json toJson(const InternalBreakdown& v) {
  return fields::write(v);
}

}  // namespace nolt::core
