// The priced request: what a caller hands to Quotation::Prepare.
//
// Texts are passed as written; Prepare trims and checks them. Money is in the smallest unit of
// the company currency (whole rupiah for IDR); percentages are whole numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nolt::core {

// One scope bullet under a part.
struct QuotationSubSubItemInput {
  std::string Description;  // one line

  bool operator==(const QuotationSubSubItemInput&) const = default;
};

// One priced part of a package line.
struct QuotationSubItemInput {
  std::string Description;  // one line
  std::string UoM;
  uint64_t UnitCost = 0;  // cost per unit
  uint32_t Qty = 0;
  uint16_t MarginPercent = 0;
  uint16_t DiscountPercent = 0;
  bool DiscountEnabled = false;
  bool MarginEnabled = false;
  std::vector<QuotationSubSubItemInput> SubSubItems;

  bool operator==(const QuotationSubItemInput&) const = default;
};

// One line. A line with parts is a package: it is priced as the sum of its parts.
struct QuotationItemInput {
  std::string Description;  // may hold several lines; "- " lines are bullets
  std::string UoM;
  std::vector<QuotationSubItemInput> SubItems;
  uint64_t UnitPrice = 0;  // the cost per unit, the base of the margin
  uint32_t Qty = 0;
  uint16_t MarginPercent = 0;    // on cost, 0-1000
  uint16_t DiscountPercent = 0;  // off the list price, 0-100
  bool DiscountEnabled = false;
  bool MarginEnabled = false;
  bool ShowSubPrices = false;  // the document prints the parts' prices

  bool operator==(const QuotationItemInput&) const = default;
};

struct QuotationInput {
  std::string Incoterm;  // EXW, FCA, ... in any letter case
  std::string Subject;
  std::string RecipientName;
  std::string Note;             // note markup, at most 1000 code points after trimming
  std::string TaxZone;          // "FTZ" or "NonFTZ"; empty means "FTZ"
  std::string TaxCategory;      // "SupplyOnly", "SupplyInstall", "SupplyInstallConstruction"
  std::string TaxType;          // "Goods" or "Services"; derived from TaxCategory when empty
  std::string ServiceCategory;  // "Construction" or "NonConstruction" for services
  std::vector<QuotationItemInput> Items;
  uint8_t DiscountPercent = 0;  // whole-quotation discount, 0-100
  uint8_t PaymentTerm = 0;      // days, at least 1
  uint8_t LeadTimeYears = 0;
  uint8_t LeadTimeMonths = 0;
  uint8_t LeadTimeWeeks = 0;
  uint8_t LeadTimeDays = 0;
  uint8_t CustomerID = 0;  // the client's code in the client directory
  uint8_t Validity = 0;    // days, at least 1

  bool operator==(const QuotationInput&) const = default;
};

// The request's wire form: every field under its own name, in declaration order of the server's
// record, empty lists as null. The prepare and export requests and a stored revision use it.
nlohmann::ordered_json toJson(const QuotationInput& in);

}  // namespace nolt::core
