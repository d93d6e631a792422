// The two read-only views of a prepared quotation: what the customer sees, and the staff's
// cost-against-price breakdown. Both are also written as JSON, every field under its own name
// in the order declared here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/data.h"

namespace nolt::core {

struct CustomerPreviewItem {
  std::string Description;
  std::string DisplayDesc;
  std::string UoM;
  std::string DisplayOriginalUnitPrice;
  std::string DisplayOriginalTotal;
  std::string DisplayUnitPrice;
  std::string DisplayTotal;
  std::vector<DescriptionLine> DescriptionLines;  // written as null when there are none
  uint64_t OriginalUnitPrice = 0;
  uint64_t OriginalTotal = 0;
  uint64_t UnitPrice = 0;
  uint64_t Total = 0;
  bool DiscountEnabled = false;
  uint16_t DiscountPercent = 0;
  uint32_t No = 0;
  uint32_t Qty = 0;
};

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
  std::string DisplayLeadTime;
  uint8_t LeadTimeYears = 0;
  uint8_t LeadTimeMonths = 0;
  uint8_t LeadTimeWeeks = 0;
  uint8_t LeadTimeDays = 0;
  uint8_t Validity = 0;
  uint8_t PaymentTerm = 0;
};

struct InternalPreviewSubItem {
  std::string Description;
  std::string DisplayOriginalUnitPrice;
  std::string DisplayMarginAmount;
  std::string DisplayMarginalizedTotal;
  std::string DisplayMarginalizedUnit;
  std::string DisplayOriginalTotal;
  std::string SubNo;
  std::string UoM;
  std::vector<std::string> Details;
  uint32_t Qty = 0;
  uint16_t MarginPercent = 0;
  uint64_t OriginalUnitPrice = 0;
  uint64_t OriginalTotal = 0;
  int64_t MarginAmount = 0;  // per unit
  uint64_t MarginalizedUnitPrice = 0;
  uint64_t MarginalizedTotal = 0;
  uint64_t DiscountAmount = 0;
  uint64_t ListUnitPrice = 0;
  uint16_t DiscountPercent = 0;
  bool MarginEnabled = false;
  bool DiscountEnabled = false;
};

struct InternalPreviewItem {
  std::string DisplayOriginalUnitPrice;
  std::string DisplayMarginAmount;
  std::string DisplayMarginalizedTotal;
  std::string DisplayMarginBlended;  // "8%" or "≈3%" for a package, "" for a plain line
  std::string DisplayMarginalizedUnit;
  std::string Description;
  std::string DisplayOriginalTotal;
  std::vector<InternalPreviewSubItem> SubItems;
  uint64_t SellTotal = 0;
  uint64_t MarginalizedUnitPrice = 0;
  uint64_t MarginalizedTotal = 0;
  uint64_t OriginalTotal = 0;
  uint64_t OriginalUnitPrice = 0;
  uint64_t CostTotal = 0;
  uint64_t SellUnit = 0;
  uint64_t CostUnit = 0;
  int64_t MarginAmount = 0;
  uint32_t MarginBlendedPercent = 0;
  uint32_t No = 0;
  uint32_t Qty = 0;
  uint16_t MarginPercent = 0;
  uint16_t DiscountPercent = 0;
  bool MarginEnabled = false;
  bool DiscountEnabled = false;
  bool MarginBlendedApprox = false;
  uint64_t ListUnitPrice = 0;
};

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

struct BlendedMargin {
  uint32_t Percent = 0;  // rounded half up, never below 0
  bool Approx = false;   // the exact percentage is not a whole number
};

// The margin of a package over the cost of its parts: 100·(sell − cost)/cost.
BlendedMargin blendedMarginPercent(uint64_t costTotal, uint64_t sellTotal);

// The views of a prepared record.
CustomerPreview customerPreviewOf(const QuotationData& data);
InternalBreakdown internalBreakdownOf(const QuotationData& data);

// The JSON form of each view.
nlohmann::ordered_json toJson(const CustomerPreview& view);
nlohmann::ordered_json toJson(const InternalBreakdown& view);

}  // namespace nolt::core
