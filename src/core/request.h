// The priced request: what a caller hands to Quotation::Prepare.
//
// Texts are passed as written; Prepare trims and checks them. Money is in the smallest unit of
// the company currency (whole rupiah for IDR); percentages are whole numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/fields.h"

namespace nolt::core {

// The delivery terms a quotation may name, matched without regard to letter case.
inline constexpr std::array<std::string_view, 11> kIncoterms = {
    "EXW", "FCA", "FAS", "FOB", "CFR", "CIF", "CPT", "CIP", "DPU", "DAP", "DDP"};
inline constexpr std::array<std::string_view, 2> kTaxZones = {"FTZ", "NonFTZ"};
inline constexpr std::array<std::string_view, 2> kTaxTypes = {"Goods", "Services"};
inline constexpr std::array<std::string_view, 2> kServiceCategories = {"NonConstruction",
                                                                       "Construction"};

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

namespace nolt::fields {

template <>
struct Table<core::QuotationSubSubItemInput> {
  using R = core::QuotationSubSubItemInput;
  static constexpr auto rows = std::tuple{field("Description", &R::Description)};
};

template <>
struct Table<core::QuotationSubItemInput> {
  using R = core::QuotationSubItemInput;
  static constexpr auto rows = std::tuple{
      field("Description", &R::Description),
      field("UoM", &R::UoM),
      field("UnitCost", &R::UnitCost),
      field("Qty", &R::Qty),
      field("MarginPercent", &R::MarginPercent),
      field("DiscountPercent", &R::DiscountPercent),
      field("DiscountEnabled", &R::DiscountEnabled),
      field("MarginEnabled", &R::MarginEnabled),
      field("SubSubItems", &R::SubSubItems, {.nullWhenEmpty = true}),
  };
};

template <>
struct Table<core::QuotationItemInput> {
  using R = core::QuotationItemInput;
  static constexpr auto rows = std::tuple{
      field("Description", &R::Description),
      field("UoM", &R::UoM),
      field("SubItems", &R::SubItems, {.nullWhenEmpty = true}),
      field("UnitPrice", &R::UnitPrice),
      field("Qty", &R::Qty),
      field("MarginPercent", &R::MarginPercent),
      field("DiscountPercent", &R::DiscountPercent),
      field("DiscountEnabled", &R::DiscountEnabled),
      field("MarginEnabled", &R::MarginEnabled),
      field("ShowSubPrices", &R::ShowSubPrices),
  };
};

template <>
struct Table<core::QuotationInput> {
  using R = core::QuotationInput;
  static constexpr auto rows = std::tuple{
      field("Incoterm", &R::Incoterm),
      field("Subject", &R::Subject),
      field("RecipientName", &R::RecipientName),
      field("Note", &R::Note),
      field("TaxZone", &R::TaxZone),
      field("TaxCategory", &R::TaxCategory),
      field("TaxType", &R::TaxType),
      field("ServiceCategory", &R::ServiceCategory),
      field("Items", &R::Items, {.nullWhenEmpty = true}),
      field("DiscountPercent", &R::DiscountPercent),
      field("PaymentTerm", &R::PaymentTerm),
      field("LeadTimeYears", &R::LeadTimeYears),
      field("LeadTimeMonths", &R::LeadTimeMonths),
      field("LeadTimeWeeks", &R::LeadTimeWeeks),
      field("LeadTimeDays", &R::LeadTimeDays),
      field("CustomerID", &R::CustomerID),
      field("Validity", &R::Validity),
  };
};

}  // namespace nolt::fields
