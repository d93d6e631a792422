// The prepared record: a validated, priced quotation ready for the two views and the document.
//
// Amounts are in the smallest unit of `QuotationData::Currency`. "Original" figures are cost,
// "List" figures are cost plus margin before the row discount, and plain UnitPrice/Total are the
// selling price after margin and row discount. A Display field holds the amount text of the
// field of the same name (no currency symbol).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/sharedtext.h"
#include "vocab/labels.h"
#include "vocab/theme.h"

namespace nolt::core {

// One bullet of a line's description, numbered "line.bullet" ("1.2").
struct DescriptionLine {
  std::string No;
  std::string Text;

  bool operator==(const DescriptionLine&) const = default;
};

struct QuotationSubSubItem {
  std::string Description;

  bool operator==(const QuotationSubSubItem&) const = default;
};

// A priced part of a package line.
struct QuotationSubItem {
  std::string Description;
  std::string SubNo;  // "line.part", such as "2.1"
  std::string UoM;
  std::vector<QuotationSubSubItem> SubSubItems;
  std::string DisplayUnitPrice;
  std::string DisplayTotal;
  std::string DisplayDiscount;
  std::string DisplayListPrice;
  std::string DisplayMarginAmount;
  uint64_t OriginalUnitPrice = 0;
  uint64_t OriginalTotal = 0;
  uint64_t UnitPrice = 0;
  uint64_t Total = 0;
  uint64_t ListUnitPrice = 0;
  uint64_t DiscountAmount = 0;
  int64_t MarginAmount = 0;  // per unit
  uint16_t DiscountPercent = 0;
  uint16_t MarginPercent = 0;
  bool DiscountEnabled = false;
  bool MarginEnabled = false;
  uint32_t Qty = 0;

  bool operator==(const QuotationSubItem&) const = default;
};

// A priced line. For a package line the prices are the sums of its parts.
struct QuotationItem {
  std::string Description;  // as given
  std::string DisplayDesc;  // HTML: the main text escaped in <div class="desc-main">, or ""
  std::string UoM;
  std::string DisplayOriginalUnitPrice;
  std::string DisplayOriginalTotal;
  std::string DisplayUnitPrice;
  std::string DisplayTotal;
  std::string DisplayMarginAmount;
  std::vector<QuotationSubItem> SubItems;
  // The description's bullets; none (never an empty-but-present list) for a package line or a
  // description without bullets.
  std::vector<DescriptionLine> DescriptionLines;
  uint64_t OriginalUnitPrice = 0;
  uint64_t OriginalTotal = 0;
  int64_t MarginAmount = 0;  // per unit for a plain line, the whole margin for a package
  uint64_t UnitPrice = 0;
  uint64_t Total = 0;
  uint64_t ListUnitPrice = 0;
  uint64_t ListTotal = 0;
  uint64_t DiscountAmount = 0;
  std::string DisplayDiscount;
  std::string DisplayListUnitPrice;
  uint16_t MarginPercent = 0;
  uint16_t DiscountPercent = 0;
  bool MarginEnabled = false;
  bool DiscountEnabled = false;
  bool ShowSubPrices = false;
  uint32_t No = 0;
  uint32_t Qty = 0;

  bool operator==(const QuotationItem&) const = default;
};

struct QuotationData {
  uint8_t CustomerID = 0;
  std::string RecipientName;
  std::string RecipientCompany;
  std::string RecipientAddress;
  std::string CompanyName;
  std::string CompanyAddress;
  std::string ThemeQDeep;
  std::string ThemeQAccent;
  std::string ThemeQSoft;
  std::string ThemeQInk;
  vocab::labels::DocumentLabels Labels;
  std::string Currency;  // a catalogue code, "IDR" when the company's is unknown
  std::string CurrencyPrefix;
  std::string CurrencySuffix;
  std::string Subject;
  std::string Note;      // trimmed
  std::string NoteHTML;  // Note in note markup, as safe HTML
  uint8_t Validity = 0;
  uint8_t PaymentTerm = 0;
  uint8_t LeadTimeYears = 0;
  uint8_t LeadTimeMonths = 0;
  uint8_t LeadTimeWeeks = 0;
  uint8_t LeadTimeDays = 0;
  uint8_t DiscountPercent = 0;
  std::string LeadTime;  // FormatLeadTime of the four parts
  std::string TaxZone;
  std::string TaxCategory;
  std::string TaxType;
  std::string ServiceCategory;
  std::string Incoterm;            // as given, letter case kept
  std::vector<std::string> Terms;  // payment, validity, lead time, incoterm
  std::vector<QuotationItem> Items;
  std::string Date;        // "March 05, 2026"
  std::string ValidUntil;  // Date plus Validity days
  uint64_t SubTotal = 0;
  uint64_t DiscountAmount = 0;  // whole-quotation discount
  uint64_t RowDiscountTotal = 0;
  uint64_t SellGrandTotal = 0;
  uint64_t PpnAmount = 0;
  uint64_t GrandTotal = 0;  // what the customer pays
  uint64_t TaxAmount = 0;   // PPh22 withheld on services
  uint64_t MarginalizedGrandAfterTax = 0;
  uint64_t OriginalSubTotal = 0;
  uint64_t OriginalDiscountAmount = 0;  // always 0: cost is never discounted
  uint64_t OriginalGrandTotal = 0;
  int64_t ProfitAmount = 0;
  int64_t NettProfit = 0;
  uint16_t TaxRateBps = 0;
  std::string TaxLabel;
  std::string DisplaySubTotal;
  std::string DisplayDiscountAmount;
  std::string DisplayGrandTotal;
  std::string DisplayPpnAmount;
  std::string DisplayTaxAmount;
  std::string DisplayNettProfit;

  // Filled by the document templates.
  // Shared, not copied, by every copy of the data: together they are a few megabytes.
  SharedText LogoBase64;  // plain base64 or a data URL
  SharedText SignatureBase64;
  SharedText FontRegularBase64;
  SharedText FontBoldBase64;
  vocab::theme::Palette Palette;
  SharedText CustomCSS;

  // Filled by an export.
  std::string QuoteNumber;
  std::string QuoteUUID;
  uint16_t RevisionID = 0;
  std::string VerifyURL;
  std::string VerifyQRBase64;
  std::string VerifyShortID;

  bool operator==(const QuotationData&) const = default;
};

}  // namespace nolt::core
