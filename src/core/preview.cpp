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

CustomerPreviewItem customerItem(const QuotationItem& it) {
  return {
      it.Description,          it.DisplayDesc,      it.UoM,          it.DisplayOriginalUnitPrice,
      it.DisplayOriginalTotal, it.DisplayUnitPrice, it.DisplayTotal, it.DescriptionLines,
      it.OriginalUnitPrice,    it.OriginalTotal,    it.UnitPrice,    it.Total,
      it.DiscountEnabled,      it.DiscountPercent,  it.No,           it.Qty};
}

InternalPreviewSubItem internalSubItem(const QuotationSubItem& p, std::string_view currency) {
  InternalPreviewSubItem s;
  // OriginalUnitPrice times Qty, as pricing computed (and checked) it.
  const uint64_t originalTotal = p.OriginalTotal;
  s.Description = p.Description;
  s.DisplayOriginalUnitPrice = FormatAmount(currency, p.OriginalUnitPrice);
  s.DisplayMarginAmount = FormatSignedAmount(currency, p.MarginAmount);
  s.DisplayMarginalizedTotal = FormatAmount(currency, p.Total);
  s.DisplayMarginalizedUnit = FormatAmount(currency, p.UnitPrice);
  s.DisplayOriginalTotal = FormatAmount(currency, originalTotal);
  s.SubNo = p.SubNo;
  s.UoM = p.UoM;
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
  if (!it.SubItems.empty()) {
    // The parts' cost and selling sums are the package's own, which pricing checked.
    const BlendedMargin blended = blendedMarginPercent(it.OriginalTotal, it.Total);
    out.MarginBlendedPercent = blended.Percent;
    out.MarginBlendedApprox = blended.Approx;
    out.DisplayMarginBlended =
        fmt::format("{}{}%", blended.Approx ? "\u2248" : "", blended.Percent);
  }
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

ordered_json descriptionLinesJson(const std::vector<DescriptionLine>& lines) {
  if (lines.empty()) return nullptr;
  ordered_json out = ordered_json::array();
  for (const DescriptionLine& l : lines)
    out.push_back({{"No", l.No}, {"Text", l.Text}});
  return out;
}

ordered_json toJson(const CustomerPreviewItem& it) {
  ordered_json j = ordered_json::object();
  j["Description"] = it.Description;
  j["DisplayDesc"] = it.DisplayDesc;
  j["UoM"] = it.UoM;
  j["DisplayOriginalUnitPrice"] = it.DisplayOriginalUnitPrice;
  j["DisplayOriginalTotal"] = it.DisplayOriginalTotal;
  j["DisplayUnitPrice"] = it.DisplayUnitPrice;
  j["DisplayTotal"] = it.DisplayTotal;
  j["DescriptionLines"] = descriptionLinesJson(it.DescriptionLines);
  j["OriginalUnitPrice"] = it.OriginalUnitPrice;
  j["OriginalTotal"] = it.OriginalTotal;
  j["UnitPrice"] = it.UnitPrice;
  j["Total"] = it.Total;
  j["DiscountEnabled"] = it.DiscountEnabled;
  j["DiscountPercent"] = it.DiscountPercent;
  j["No"] = it.No;
  j["Qty"] = it.Qty;
  return j;
}

ordered_json toJson(const InternalPreviewSubItem& s) {
  ordered_json j = ordered_json::object();
  j["Description"] = s.Description;
  j["DisplayOriginalUnitPrice"] = s.DisplayOriginalUnitPrice;
  j["DisplayMarginAmount"] = s.DisplayMarginAmount;
  j["DisplayMarginalizedTotal"] = s.DisplayMarginalizedTotal;
  j["DisplayMarginalizedUnit"] = s.DisplayMarginalizedUnit;
  j["DisplayOriginalTotal"] = s.DisplayOriginalTotal;
  j["SubNo"] = s.SubNo;
  j["UoM"] = s.UoM;
  j["Details"] = s.Details;
  j["Qty"] = s.Qty;
  j["MarginPercent"] = s.MarginPercent;
  j["OriginalUnitPrice"] = s.OriginalUnitPrice;
  j["OriginalTotal"] = s.OriginalTotal;
  j["MarginAmount"] = s.MarginAmount;
  j["MarginalizedUnitPrice"] = s.MarginalizedUnitPrice;
  j["MarginalizedTotal"] = s.MarginalizedTotal;
  j["DiscountAmount"] = s.DiscountAmount;
  j["ListUnitPrice"] = s.ListUnitPrice;
  j["DiscountPercent"] = s.DiscountPercent;
  j["MarginEnabled"] = s.MarginEnabled;
  j["DiscountEnabled"] = s.DiscountEnabled;
  return j;
}

ordered_json toJson(const InternalPreviewItem& it) {
  ordered_json j = ordered_json::object();
  j["DisplayOriginalUnitPrice"] = it.DisplayOriginalUnitPrice;
  j["DisplayMarginAmount"] = it.DisplayMarginAmount;
  j["DisplayMarginalizedTotal"] = it.DisplayMarginalizedTotal;
  j["DisplayMarginBlended"] = it.DisplayMarginBlended;
  j["DisplayMarginalizedUnit"] = it.DisplayMarginalizedUnit;
  j["Description"] = it.Description;
  j["DisplayOriginalTotal"] = it.DisplayOriginalTotal;
  ordered_json subs = ordered_json::array();
  for (const InternalPreviewSubItem& s : it.SubItems)
    subs.push_back(toJson(s));
  j["SubItems"] = std::move(subs);
  j["SellTotal"] = it.SellTotal;
  j["MarginalizedUnitPrice"] = it.MarginalizedUnitPrice;
  j["MarginalizedTotal"] = it.MarginalizedTotal;
  j["OriginalTotal"] = it.OriginalTotal;
  j["OriginalUnitPrice"] = it.OriginalUnitPrice;
  j["CostTotal"] = it.CostTotal;
  j["SellUnit"] = it.SellUnit;
  j["CostUnit"] = it.CostUnit;
  j["MarginAmount"] = it.MarginAmount;
  j["MarginBlendedPercent"] = it.MarginBlendedPercent;
  j["No"] = it.No;
  j["Qty"] = it.Qty;
  j["MarginPercent"] = it.MarginPercent;
  j["DiscountPercent"] = it.DiscountPercent;
  j["MarginEnabled"] = it.MarginEnabled;
  j["DiscountEnabled"] = it.DiscountEnabled;
  j["MarginBlendedApprox"] = it.MarginBlendedApprox;
  j["ListUnitPrice"] = it.ListUnitPrice;
  return j;
}

}  // namespace

BlendedMargin blendedMarginPercent(uint64_t costTotal, uint64_t sellTotal) {
  if (costTotal == 0) return {};
  const Wide cost = costTotal;
  const Wide diff = static_cast<Wide>(sellTotal) - cost;
  // (200·diff + cost) / (2·cost) rounds a positive margin half up; C++ division truncates
  // toward zero, as the figure is defined.
  const Wide percent = (200 * diff + cost) / (2 * cost);
  BlendedMargin out;
  if (percent > 0) {
    out.Percent = percent > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(percent);
  }
  out.Approx = (100 * diff) % cost != 0;
  return out;
}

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
  v.DisplayLeadTime = d.LeadTime;
  v.LeadTimeYears = d.LeadTimeYears;
  v.LeadTimeMonths = d.LeadTimeMonths;
  v.LeadTimeWeeks = d.LeadTimeWeeks;
  v.LeadTimeDays = d.LeadTimeDays;
  v.Validity = d.Validity;
  v.PaymentTerm = d.PaymentTerm;
  return v;
}

InternalBreakdown internalBreakdownOf(const QuotationData& d) {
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

ordered_json toJson(const CustomerPreview& v) {
  ordered_json j = ordered_json::object();
  j["Incoterm"] = v.Incoterm;
  j["Subject"] = v.Subject;
  j["Note"] = v.Note;
  j["RecipientName"] = v.RecipientName;
  j["RecipientCompany"] = v.RecipientCompany;
  j["RecipientAddress"] = v.RecipientAddress;
  j["QuoteNumber"] = v.QuoteNumber;
  j["Date"] = v.Date;
  j["ValidUntil"] = v.ValidUntil;
  j["DisplayPpnAmount"] = v.DisplayPpnAmount;
  j["DisplaySubTotal"] = v.DisplaySubTotal;
  j["DisplayDiscountAmount"] = v.DisplayDiscountAmount;
  j["DisplayGrandTotal"] = v.DisplayGrandTotal;
  ordered_json items = ordered_json::array();
  for (const CustomerPreviewItem& it : v.Items)
    items.push_back(toJson(it));
  j["Items"] = std::move(items);
  j["SubTotal"] = v.SubTotal;
  j["OriginalGrandTotal"] = v.OriginalGrandTotal;
  j["DiscountAmount"] = v.DiscountAmount;
  j["GrandTotal"] = v.GrandTotal;
  j["PpnAmount"] = v.PpnAmount;
  j["OriginalSubTotal"] = v.OriginalSubTotal;
  j["OriginalDiscountAmount"] = v.OriginalDiscountAmount;
  j["RevisionID"] = v.RevisionID;
  j["DiscountPercent"] = v.DiscountPercent;
  j["DisplayLeadTime"] = v.DisplayLeadTime;
  j["LeadTimeYears"] = v.LeadTimeYears;
  j["LeadTimeMonths"] = v.LeadTimeMonths;
  j["LeadTimeWeeks"] = v.LeadTimeWeeks;
  j["LeadTimeDays"] = v.LeadTimeDays;
  j["Validity"] = v.Validity;
  j["PaymentTerm"] = v.PaymentTerm;
  return j;
}

ordered_json toJson(const InternalBreakdown& v) {
  ordered_json j = ordered_json::object();
  j["DisplayMarginalizedGrand"] = v.DisplayMarginalizedGrand;
  j["DisplayNett"] = v.DisplayNett;
  j["TaxType"] = v.TaxType;
  j["ServiceCategory"] = v.ServiceCategory;
  j["DisplayMarginalizedAfterTax"] = v.DisplayMarginalizedAfterTax;
  j["DisplayPpn"] = v.DisplayPpn;
  j["DisplayCost"] = v.DisplayCost;
  j["DisplaySell"] = v.DisplaySell;
  j["DisplayCostDisc"] = v.DisplayCostDisc;
  j["DisplaySellDisc"] = v.DisplaySellDisc;
  j["DisplayCostGrd"] = v.DisplayCostGrd;
  j["DisplayGrand"] = v.DisplayGrand;
  j["DisplayProfit"] = v.DisplayProfit;
  j["DisplayTax"] = v.DisplayTax;
  j["DisplayMarginalizedDiscount"] = v.DisplayMarginalizedDiscount;
  j["DisplayRowDiscountTotal"] = v.DisplayRowDiscountTotal;
  j["DisplayOriginalSubtotal"] = v.DisplayOriginalSubtotal;
  j["DisplayOriginalDiscount"] = v.DisplayOriginalDiscount;
  j["DisplayOriginalGrand"] = v.DisplayOriginalGrand;
  j["TaxLabel"] = v.TaxLabel;
  j["DisplayMarginalizedSubtotal"] = v.DisplayMarginalizedSubtotal;
  ordered_json items = ordered_json::array();
  for (const InternalPreviewItem& it : v.Items)
    items.push_back(toJson(it));
  j["Items"] = std::move(items);
  j["NettProfit"] = v.NettProfit;
  j["TaxAmount"] = v.TaxAmount;
  j["SellSubtotal"] = v.SellSubtotal;
  j["MarginalizedGrandAfterTax"] = v.MarginalizedGrandAfterTax;
  j["PpnAmount"] = v.PpnAmount;
  j["CostGrand"] = v.CostGrand;
  j["GrandTotal"] = v.GrandTotal;
  j["ProfitAmount"] = v.ProfitAmount;
  j["CostSubtotal"] = v.CostSubtotal;
  j["DiscountSell"] = v.DiscountSell;
  j["DiscountCost"] = v.DiscountCost;
  j["MarginalizedGrand"] = v.MarginalizedGrand;
  j["OriginalSubtotal"] = v.OriginalSubtotal;
  j["OriginalDiscount"] = v.OriginalDiscount;
  j["OriginalGrand"] = v.OriginalGrand;
  j["MarginalizedSubtotal"] = v.MarginalizedSubtotal;
  j["MarginalizedDiscount"] = v.MarginalizedDiscount;
  j["RowDiscountTotal"] = v.RowDiscountTotal;
  j["TaxRateBps"] = v.TaxRateBps;
  j["DiscountPercent"] = v.DiscountPercent;
  return j;
}

}  // namespace nolt::core
