// The company's rules for a quotation request, checked in a fixed order; the first broken rule
// is the error, its text the message a user sees.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/request.h"
#include "core/tax.h"
#include "util/error.h"

namespace nolt::core {

inline constexpr uint16_t MaxMarginPercent = 1000;
inline constexpr uint16_t MaxDiscountPercent = 100;
inline constexpr std::size_t uoMMaxLen = 12;     // bytes
inline constexpr std::size_t maxNoteLen = 1000;  // code points

// Unit value → display label.
using UnitList = std::map<std::string, std::string>;

// Whether a (trimmed) unit looks like a unit: at most 12 bytes of a-z, A-Z, 0-9, "-", "/", ".".
bool plausibleUoM(std::string_view unit);

// Whether the unit, trimmed, is "unit", "pc", "meter" or a key of `units`, ignoring case.
bool unitIsAccepted(std::string_view unit, const UnitList& units);

// Whether both units, trimmed, are equal ignoring case.
bool unitMatches(std::string_view unit, std::string_view canonical);

// The parts of line `itemNo` (from 1) with descriptions, units and bullets trimmed, or the
// first broken rule of a package line and its parts.
[[nodiscard]] Result<std::vector<QuotationSubItemInput>> validateSubItems(
    int itemNo, const QuotationItemInput& item, const UnitList& units,
    std::string_view canonicalUoM);

// The tax setting a valid request resolves to.
struct ResolvedTax {
  std::string TaxType;
  std::string ServiceCategory;
  TaxRates Rates;
};

// Checks `input` from its items through its incoterm and normalises it in place: trimmed note,
// parts and their units, package units replaced by `canonicalUoM`, an empty zone made "FTZ".
// The tax type and service category are left as given; the resolved ones are returned. On
// failure `input` may be partly normalised.
[[nodiscard]] Result<ResolvedTax> validateInput(QuotationInput& input, const UnitList& units,
                                                std::string_view canonicalUoM);

}  // namespace nolt::core
