// The two read-only views of a prepared quotation: what the customer sees, and the staff's
// cost-against-price breakdown. Both are also written as JSON, every field under its own name
// in the order declared here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/prepared.h"
#include "util/fields.h"

namespace nolt::core {

// One quotation line as customerItem fills it. The struct is initialised by position there, so
// moving, adding or removing a member here means changing that list too, and the matching Table
// below.
struct CustomerPreviewItem {
  std::string Description;
  // Made by formatDescriptionMain from the full text in Description, so the two can differ.
  std::string DisplayDesc;
  std::string UoM;
  std::string DisplayOriginalUnitPrice;
  std::string DisplayOriginalTotal;
  std::string DisplayUnitPrice;
  std::string DisplayTotal;
  // Filled only for a line without parts, one entry for each bullet found in its description.
  std::vector<DescriptionLine> DescriptionLines;  // written as null when there are none
  uint64_t OriginalUnitPrice = 0;
  uint64_t OriginalTotal = 0;
  // For a package this equals Total, as pricing stores the sum of the parts in both. Multiplying
  // it by Qty therefore gives Total only for a plain line.
  uint64_t UnitPrice = 0;
  uint64_t Total = 0;
  // For a package this is true when the parts' discounts add up to more than zero, whatever switch
  // the line itself was given.
  bool DiscountEnabled = false;
  // For a package this is the effective percentage over all parts, rounded down to a whole number.
  uint16_t DiscountPercent = 0;
  // Lines are numbered from 1 in input order.
  uint32_t No = 0;
  uint32_t Qty = 0;
};

// Header texts, totals and lines of one quotation. Totals come both as numbers and as ready
// display strings; changing a number after customerPreviewOf has run leaves its string as it was.
struct CustomerPreview {
  std::string Incoterm;
  std::string Subject;
  std::string Note;
  std::string RecipientName;
  std::string RecipientCompany;
  std::string RecipientAddress;
  std::string QuoteNumber;
  std::string Date;
  std::string ValidUntil;
  std::string DisplayPpnAmount;
  std::string DisplaySubTotal;
  std::string DisplayDiscountAmount;
  std::string DisplayGrandTotal;
  std::vector<CustomerPreviewItem> Items;
  uint64_t SubTotal = 0;
  uint64_t OriginalGrandTotal = 0;
  uint64_t DiscountAmount = 0;
  uint64_t GrandTotal = 0;
  uint64_t PpnAmount = 0;
  uint64_t OriginalSubTotal = 0;
  uint64_t OriginalDiscountAmount = 0;
  uint16_t RevisionID = 0;
  uint8_t DiscountPercent = 0;
  // Carries the prepared record's LeadTime text; the numbers that follow are copied separately and
  // are not used to build it here.
  std::string DisplayLeadTime;
  uint8_t LeadTimeYears = 0;
  uint8_t LeadTimeMonths = 0;
  uint8_t LeadTimeWeeks = 0;
  uint8_t LeadTimeDays = 0;
  uint8_t Validity = 0;
  uint8_t PaymentTerm = 0;
};

// One part of a package, with cost, list and selling figures side by side. For a cost of 100 with
// 25% margin and 10% discount, the list price is 125 and the selling price 113, since the discount
// of 12.5 is cut to 12.
struct InternalPreviewSubItem {
  std::string Description;
  std::string DisplayOriginalUnitPrice;
  std::string DisplayMarginAmount;
  std::string DisplayMarginalizedTotal;
  std::string DisplayMarginalizedUnit;
  std::string DisplayOriginalTotal;
  std::string SubNo;
  std::string UoM;
  // Descriptions of the part's own details; empty when it has none.
  std::vector<std::string> Details;
  uint32_t Qty = 0;
  // Kept as entered even when MarginEnabled is false, so read the switch before treating it as
  // applied. DiscountPercent below works the same way.
  uint16_t MarginPercent = 0;
  uint64_t OriginalUnitPrice = 0;
  uint64_t OriginalTotal = 0;
  // Selling price less cost, after the discount: 113 - 100 = 13 in the example above. Negative
  // when the discount outweighs the margin.
  int64_t MarginAmount = 0;  // per unit
  uint64_t MarginalizedUnitPrice = 0;
  uint64_t MarginalizedTotal = 0;
  // For the whole quantity, unlike MarginAmount: 12 off each of 3 units gives 36.
  uint64_t DiscountAmount = 0;
  // Cost plus margin, before the row discount is taken off.
  uint64_t ListUnitPrice = 0;
  uint16_t DiscountPercent = 0;
  bool MarginEnabled = false;
  bool DiscountEnabled = false;
};

// One line of the breakdown. Cost and selling figures each appear under more than one name, filled
// from the same source by internalItem, so the copies must stay equal.
struct InternalPreviewItem {
  std::string DisplayOriginalUnitPrice;
  std::string DisplayMarginAmount;
  std::string DisplayMarginalizedTotal;
  std::string DisplayMarginBlended;  // "8%" or "≈3%" for a package, "" for a plain line
  std::string DisplayMarginalizedUnit;
  std::string Description;
  std::string DisplayOriginalTotal;
  // Empty for a plain line, in which case the blended margin fields keep their defaults.
  std::vector<InternalPreviewSubItem> SubItems;
  uint64_t SellTotal = 0;
  // For a package the unit figures equal the totals, because both hold the sum over the parts.
  uint64_t MarginalizedUnitPrice = 0;
  uint64_t MarginalizedTotal = 0;
  uint64_t OriginalTotal = 0;
  uint64_t OriginalUnitPrice = 0;
  uint64_t CostTotal = 0;
  uint64_t SellUnit = 0;
  uint64_t CostUnit = 0;
  // Per unit for a plain line, but for the whole package when there are parts. Negative when the
  // line sells below cost.
  int64_t MarginAmount = 0;
  // Worked out from the package's totals, so parts with large amounts weigh more than small ones.
  // A loss shows as 0 here; MarginAmount still carries the negative figure.
  uint32_t MarginBlendedPercent = 0;
  uint32_t No = 0;
  uint32_t Qty = 0;
  // For a package this is the percentage entered on the line, which had no part in its price;
  // MarginBlendedPercent is the one that reflects the parts.
  uint16_t MarginPercent = 0;
  uint16_t DiscountPercent = 0;
  // False for a package, since its margin comes from the parts and not from a switch of its own.
  bool MarginEnabled = false;
  bool DiscountEnabled = false;
  // Decides whether the display string gets the "≈" sign in front.
  bool MarginBlendedApprox = false;
  uint64_t ListUnitPrice = 0;
};

// Totals of one quotation from the cost side and the selling side. Several figures are present
// under two names, such as CostSubtotal and OriginalSubtotal, or SellSubtotal and
// MarginalizedSubtotal; internalBreakdownOf fills each pair from one source field.
struct InternalBreakdown {
  std::string DisplayMarginalizedGrand;
  std::string DisplayNett;
  std::string TaxType;
  std::string ServiceCategory;
  std::string DisplayMarginalizedAfterTax;
  std::string DisplayPpn;
  std::string DisplayCost;
  std::string DisplaySell;
  std::string DisplayCostDisc;
  std::string DisplaySellDisc;
  std::string DisplayCostGrd;
  std::string DisplayGrand;
  std::string DisplayProfit;
  std::string DisplayTax;
  std::string DisplayMarginalizedDiscount;
  std::string DisplayRowDiscountTotal;
  std::string DisplayOriginalSubtotal;
  std::string DisplayOriginalDiscount;
  std::string DisplayOriginalGrand;
  std::string TaxLabel;
  std::string DisplayMarginalizedSubtotal;
  std::vector<InternalPreviewItem> Items;
  // Signed, like ProfitAmount, because a quotation can sell below cost; the other totals are
  // unsigned.
  int64_t NettProfit = 0;
  uint64_t TaxAmount = 0;
  uint64_t SellSubtotal = 0;
  uint64_t MarginalizedGrandAfterTax = 0;
  uint64_t PpnAmount = 0;
  uint64_t CostGrand = 0;
  uint64_t GrandTotal = 0;
  int64_t ProfitAmount = 0;
  uint64_t CostSubtotal = 0;
  uint64_t DiscountSell = 0;
  uint64_t DiscountCost = 0;
  uint64_t MarginalizedGrand = 0;
  uint64_t OriginalSubtotal = 0;
  uint64_t OriginalDiscount = 0;
  uint64_t OriginalGrand = 0;
  uint64_t MarginalizedSubtotal = 0;
  uint64_t MarginalizedDiscount = 0;
  uint64_t RowDiscountTotal = 0;
  uint16_t TaxRateBps = 0;
  uint8_t DiscountPercent = 0;
};

// Result of blendedMarginPercent. The defaults, 0 and not approximate, are also the answer for a
// package that costs nothing.
struct BlendedMargin {
  uint32_t Percent = 0;  // rounded half up, never below 0
  bool Approx = false;   // the exact percentage is not a whole number
};

// The margin of a package over the cost of its parts: 100·(sell − cost)/cost.
BlendedMargin blendedMarginPercent(uint64_t costTotal, uint64_t sellTotal);

// The views of a prepared record.
CustomerPreview customerPreviewOf(const QuotationData& data);
// Formats some totals itself, so the record's Currency must be set beforehand as well as its
// figures.
InternalBreakdown internalBreakdownOf(const QuotationData& data);

// The JSON form of each view.
nlohmann::ordered_json toJson(const CustomerPreview& view);
// Every view type reached from here, nested ones included, has its Table specialisation below.
nlohmann::ordered_json toJson(const InternalBreakdown& view);

}  // namespace nolt::core

namespace nolt::fields {

// Needed because CustomerPreviewItem holds a list of these; the type itself comes from another
// header, but its JSON form is set here.
template <>
struct Table<core::DescriptionLine> {
  using R = core::DescriptionLine;
  // Macros take the member names, so renaming a member also renames its JSON key for whoever reads
  // the output.
  static constexpr auto rows = std::tuple{NOLT_FIELD(R, No), NOLT_FIELD(R, Text)};
};

template <>
struct Table<core::CustomerPreviewItem> {
  using R = core::CustomerPreviewItem;
  // nullWhenEmpty on DescriptionLines makes a line without bullets, or a package, carry null there
  // instead of an empty array. The other rows use no options.
  static constexpr auto rows = std::tuple{
      NOLT_FIELD(R, Description),
      NOLT_FIELD(R, DisplayDesc),
      NOLT_FIELD(R, UoM),
      NOLT_FIELD(R, DisplayOriginalUnitPrice),
      NOLT_FIELD(R, DisplayOriginalTotal),
      NOLT_FIELD(R, DisplayUnitPrice),
      NOLT_FIELD(R, DisplayTotal),
      NOLT_FIELD(R, DescriptionLines, {.nullWhenEmpty = true}),
      NOLT_FIELD(R, OriginalUnitPrice),
      NOLT_FIELD(R, OriginalTotal),
      NOLT_FIELD(R, UnitPrice),
      NOLT_FIELD(R, Total),
      NOLT_FIELD(R, DiscountEnabled),
      NOLT_FIELD(R, DiscountPercent),
      NOLT_FIELD(R, No),
      NOLT_FIELD(R, Qty),
  };
};

template <>
struct Table<core::CustomerPreview> {
  using R = core::CustomerPreview;
  // The rows repeat the struct's declaration order by hand. The compiler rejects a row for a
  // member that no longer exists, but nothing here makes it notice a new member without a row.
  static constexpr auto rows = std::tuple{
      NOLT_FIELD(R, Incoterm),
      NOLT_FIELD(R, Subject),
      NOLT_FIELD(R, Note),
      NOLT_FIELD(R, RecipientName),
      NOLT_FIELD(R, RecipientCompany),
      NOLT_FIELD(R, RecipientAddress),
      NOLT_FIELD(R, QuoteNumber),
      NOLT_FIELD(R, Date),
      NOLT_FIELD(R, ValidUntil),
      NOLT_FIELD(R, DisplayPpnAmount),
      NOLT_FIELD(R, DisplaySubTotal),
      NOLT_FIELD(R, DisplayDiscountAmount),
      NOLT_FIELD(R, DisplayGrandTotal),
      NOLT_FIELD(R, Items),
      NOLT_FIELD(R, SubTotal),
      NOLT_FIELD(R, OriginalGrandTotal),
      NOLT_FIELD(R, DiscountAmount),
      NOLT_FIELD(R, GrandTotal),
      NOLT_FIELD(R, PpnAmount),
      NOLT_FIELD(R, OriginalSubTotal),
      NOLT_FIELD(R, OriginalDiscountAmount),
      NOLT_FIELD(R, RevisionID),
      NOLT_FIELD(R, DiscountPercent),
      NOLT_FIELD(R, DisplayLeadTime),
      NOLT_FIELD(R, LeadTimeYears),
      NOLT_FIELD(R, LeadTimeMonths),
      NOLT_FIELD(R, LeadTimeWeeks),
      NOLT_FIELD(R, LeadTimeDays),
      NOLT_FIELD(R, Validity),
      NOLT_FIELD(R, PaymentTerm),
  };
};

template <>
struct Table<core::InternalPreviewSubItem> {
  using R = core::InternalPreviewSubItem;
  // Details is a list of plain strings and so needs no Table of its own.
  static constexpr auto rows = std::tuple{
      NOLT_FIELD(R, Description),
      NOLT_FIELD(R, DisplayOriginalUnitPrice),
      NOLT_FIELD(R, DisplayMarginAmount),
      NOLT_FIELD(R, DisplayMarginalizedTotal),
      NOLT_FIELD(R, DisplayMarginalizedUnit),
      NOLT_FIELD(R, DisplayOriginalTotal),
      NOLT_FIELD(R, SubNo),
      NOLT_FIELD(R, UoM),
      NOLT_FIELD(R, Details),
      NOLT_FIELD(R, Qty),
      NOLT_FIELD(R, MarginPercent),
      NOLT_FIELD(R, OriginalUnitPrice),
      NOLT_FIELD(R, OriginalTotal),
      NOLT_FIELD(R, MarginAmount),
      NOLT_FIELD(R, MarginalizedUnitPrice),
      NOLT_FIELD(R, MarginalizedTotal),
      NOLT_FIELD(R, DiscountAmount),
      NOLT_FIELD(R, ListUnitPrice),
      NOLT_FIELD(R, DiscountPercent),
      NOLT_FIELD(R, MarginEnabled),
      NOLT_FIELD(R, DiscountEnabled),
  };
};

template <>
struct Table<core::InternalPreviewItem> {
  using R = core::InternalPreviewItem;
  // ListUnitPrice stands last, after the flags, as it does in the struct; moving it would change
  // the key order of the output.
  static constexpr auto rows = std::tuple{
      NOLT_FIELD(R, DisplayOriginalUnitPrice),
      NOLT_FIELD(R, DisplayMarginAmount),
      NOLT_FIELD(R, DisplayMarginalizedTotal),
      NOLT_FIELD(R, DisplayMarginBlended),
      NOLT_FIELD(R, DisplayMarginalizedUnit),
      NOLT_FIELD(R, Description),
      NOLT_FIELD(R, DisplayOriginalTotal),
      NOLT_FIELD(R, SubItems),
      NOLT_FIELD(R, SellTotal),
      NOLT_FIELD(R, MarginalizedUnitPrice),
      NOLT_FIELD(R, MarginalizedTotal),
      NOLT_FIELD(R, OriginalTotal),
      NOLT_FIELD(R, OriginalUnitPrice),
      NOLT_FIELD(R, CostTotal),
      NOLT_FIELD(R, SellUnit),
      NOLT_FIELD(R, CostUnit),
      NOLT_FIELD(R, MarginAmount),
      NOLT_FIELD(R, MarginBlendedPercent),
      NOLT_FIELD(R, No),
      NOLT_FIELD(R, Qty),
      NOLT_FIELD(R, MarginPercent),
      NOLT_FIELD(R, DiscountPercent),
      NOLT_FIELD(R, MarginEnabled),
      NOLT_FIELD(R, DiscountEnabled),
      NOLT_FIELD(R, MarginBlendedApprox),
      NOLT_FIELD(R, ListUnitPrice),
  };
};

template <>
struct Table<core::InternalBreakdown> {
  using R = core::InternalBreakdown;
  // Items nests the line table, which in turn nests the table of its parts, so the whole breakdown
  // is described from this one entry. Figures held under two names are listed under both.
  static constexpr auto rows = std::tuple{
      NOLT_FIELD(R, DisplayMarginalizedGrand),
      NOLT_FIELD(R, DisplayNett),
      NOLT_FIELD(R, TaxType),
      NOLT_FIELD(R, ServiceCategory),
      NOLT_FIELD(R, DisplayMarginalizedAfterTax),
      NOLT_FIELD(R, DisplayPpn),
      NOLT_FIELD(R, DisplayCost),
      NOLT_FIELD(R, DisplaySell),
      NOLT_FIELD(R, DisplayCostDisc),
      NOLT_FIELD(R, DisplaySellDisc),
      NOLT_FIELD(R, DisplayCostGrd),
      NOLT_FIELD(R, DisplayGrand),
      NOLT_FIELD(R, DisplayProfit),
      NOLT_FIELD(R, DisplayTax),
      NOLT_FIELD(R, DisplayMarginalizedDiscount),
      NOLT_FIELD(R, DisplayRowDiscountTotal),
      NOLT_FIELD(R, DisplayOriginalSubtotal),
      NOLT_FIELD(R, DisplayOriginalDiscount),
      NOLT_FIELD(R, DisplayOriginalGrand),
      NOLT_FIELD(R, TaxLabel),
      NOLT_FIELD(R, DisplayMarginalizedSubtotal),
      NOLT_FIELD(R, Items),
      NOLT_FIELD(R, NettProfit),
      NOLT_FIELD(R, TaxAmount),
      NOLT_FIELD(R, SellSubtotal),
      NOLT_FIELD(R, MarginalizedGrandAfterTax),
      NOLT_FIELD(R, PpnAmount),
      NOLT_FIELD(R, CostGrand),
      NOLT_FIELD(R, GrandTotal),
      NOLT_FIELD(R, ProfitAmount),
      NOLT_FIELD(R, CostSubtotal),
      NOLT_FIELD(R, DiscountSell),
      NOLT_FIELD(R, DiscountCost),
      NOLT_FIELD(R, MarginalizedGrand),
      NOLT_FIELD(R, OriginalSubtotal),
      NOLT_FIELD(R, OriginalDiscount),
      NOLT_FIELD(R, OriginalGrand),
      NOLT_FIELD(R, MarginalizedSubtotal),
      NOLT_FIELD(R, MarginalizedDiscount),
      NOLT_FIELD(R, RowDiscountTotal),
      NOLT_FIELD(R, TaxRateBps),
      NOLT_FIELD(R, DiscountPercent),
  };
};

}  // namespace nolt::fields
