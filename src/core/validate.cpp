/*
 * Checks a quotation input and tidies it in place, then returns the tax it resolves to.
 * validateInput takes the items first, each through validateItem, which checks the line's unit and
 * passes its parts to validateSubItems; the fields of the quotation itself and the tax follow. The
 * first failure ends the run and is the one reported. Because trimming and defaults are written
 * into the input along the way, a failed call can leave it partly rewritten, so the input counts
 * as normalized only after success.
 */
#include "core/validate.h"

#include <algorithm>
#include <array>

#include "util/hint.h"
#include "util/quote.h"
#include "util/text.h"
#include "util/utf8.h"

namespace nolt::core {
namespace {

// Accepted whatever the company's list holds, even when it is empty.
constexpr std::array<std::string_view, 3> kBuiltinUnits = {"unit", "pc", "meter"};

bool equalFold(std::string_view a, std::string_view b) {
  return toLower(a) == toLower(b);
}

bool blank(std::string_view text) {
  return trimSpace(text).empty();
}

bool multiLine(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// The accepted units as the company spells them, then the built-in ones it does not list.
std::vector<std::string> acceptedUnits(const UnitList& units) {
  // Case is ignored when looking for duplicates, and the company's spelling wins: a list of "PC"
  // and "Box" gives PC, Box, unit, meter.
  std::vector<std::string> out;
  for (const auto& [value, label] : units)
    out.push_back(value);
  for (std::string_view builtin : kBuiltinUnits) {
    if (std::ranges::none_of(out, [&](const std::string& u) { return equalFold(u, builtin); })) {
      out.emplace_back(builtin);
    }
  }
  return out;
}

// Names the closest accepted unit when nearestWithin2 finds one, and gives the full list either
// way.
std::string unitHint(std::string_view unit, const UnitList& units) {
  const std::vector<std::string> accepted = acceptedUnits(units);
  const std::string near = nearestWithin2(unit, accepted, true);
  const std::string list = commaList(accepted);
  if (near.empty()) return fmt::format("the company's units are {}", list);
  return fmt::format("did you mean {}? the company's units are {}", quote(near), list);
}

// The unit-of-measure checks shared by lines and parts; `where` is "item 2" or
// "item 2 sub-item 1".
Status checkUnit(std::string_view where, std::string_view unit, const UnitList& units) {
  const std::string_view trimmed = trimSpace(unit);
  if (trimmed.empty()) return failure(errorf("{}: unit of measure is required", where));
  // The shape is tested before the list, so a unit with a space or a non-ASCII character gets this
  // message rather than a hint, even if the company lists it.
  if (!plausibleUoM(trimmed)) {
    return failure(errorf("{}: unit of measure {} is not a unit", where, quote(unit)));
  }
  if (!unitIsAccepted(trimmed, units)) {
    return failure(withHint(
        errorf("{}: unit of measure {} is not on the company's unit list", where, quote(unit)),
        unitHint(trimmed, units)));
  }
  return {};
}

// True if some line, once trimmed, starts with a dash and a space. "Scope:\n  - wiring" counts,
// while "-5 C rated" does not, as no space follows its dash.
bool hasBulletLine(std::string_view description) {
  std::size_t start = 0;
  while (start <= description.size()) {
    std::size_t end = description.find('\n', start);
    if (end == std::string_view::npos) end = description.size();
    const std::string_view line = trimSpace(description.substr(start, end - start));
    if (line.size() >= 2 && line.starts_with("- ")) return true;
    // For the last line, end is the text's size, so start moves one past it and the loop stops.
    start = end + 1;
  }
  return false;
}

// Checks one line and rewrites it only after its checks have passed. `no` counts from 1 and
// appears in messages.
Status validateItem(int no, QuotationItemInput& item, const UnitList& units,
                    std::string_view canonicalUoM) {
  if (blank(item.Description)) return failure(Error("item description is required"));
  if (item.Qty == 0) return failure(Error("item quantity must be greater than zero"));
  if (auto st = checkUnit(fmt::format("item {}", no), item.UoM, units); !st) return st;
  if (item.MarginPercent > MaxMarginPercent) {
    return failure(errorf("item margin percent cannot be greater than {}", MaxMarginPercent));
  }
  if (item.DiscountPercent > MaxDiscountPercent) {
    return failure(errorf("item discount percent cannot be greater than {}", MaxDiscountPercent));
  }
  auto parts = validateSubItems(no, item, units, canonicalUoM);
  if (!parts) return failure(parts.error());
  // validateSubItems reads the item and returns cleaned copies, so the parts are replaced only
  // once all of them are valid.
  item.SubItems = std::move(*parts);
  // A package's unit was matched loosely, so it is stored in the canonical spelling: " Unit "
  // becomes "unit" if that is canonical. A line without parts keeps its unit as typed.
  if (!item.SubItems.empty()) item.UoM = std::string(canonicalUoM);
  return {};
}

}  // namespace

// Tests shape only: at most uoMMaxLen bytes of ASCII letters, digits, "-", "/" and ".". Empty text
// passes, so checkUnit rejects it beforehand.
bool plausibleUoM(std::string_view unit) {
  if (unit.size() > uoMMaxLen) return false;
  return std::ranges::all_of(unit, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == '.';
  });
}

// Ignores case and the spaces around `unit`; the list's values are compared without trimming, and
// their labels play no part.
bool unitIsAccepted(std::string_view unit, const UnitList& units) {
  const std::string_view trimmed = trimSpace(unit);
  for (std::string_view builtin : kBuiltinUnits) {
    if (equalFold(trimmed, builtin)) return true;
  }
  for (const auto& [value, label] : units) {
    if (equalFold(trimmed, value)) return true;
  }
  return false;
}

bool unitMatches(std::string_view unit, std::string_view canonical) {
  return equalFold(trimSpace(unit), trimSpace(canonical));
}

// Returns trimmed copies of the item's parts in their order, or the first failure. An item without
// parts gives an empty vector, and the package rules below do not apply to it.
Result<std::vector<QuotationSubItemInput>> validateSubItems(int itemNo,
                                                            const QuotationItemInput& item,
                                                            const UnitList& units,
                                                            std::string_view canonicalUoM) {
  if (item.SubItems.empty()) {
    if (item.ShowSubPrices) {
      return failure(
          errorf("item {}: sub-item breakdown requested but no sub-items given", itemNo));
    }
    return std::vector<QuotationSubItemInput>{};
  }
  if (item.Qty != 1) {
    return failure(errorf(
        "item {}: a line with sub-items must have quantity 1 (the package is the rollup of its "
        "parts)",
        itemNo));
  }
  if (!unitMatches(item.UoM, canonicalUoM)) {
    return failure(
        errorf("item {}: a line with sub-items must use the unit {}", itemNo, canonicalUoM));
  }
  // Only the margin has to move to the parts; a discount on the line itself is still allowed,
  // within the limit validateItem checks.
  if (item.MarginEnabled) {
    return failure(errorf(
        "item {}: a line with sub-items takes its margin per sub-item; clear the line margin",
        itemNo));
  }
  if (hasBulletLine(item.Description)) {
    return failure(
        errorf("item {}: bullet lines in the description duplicate the sub-items beneath; move "
               "the scope into sub-items",
               itemNo));
  }

  std::vector<QuotationSubItemInput> out;
  out.reserve(item.SubItems.size());
  int partNo = 0;
  for (const QuotationSubItemInput& part : item.SubItems) {
    ++partNo;
    const std::string where = fmt::format("item {} sub-item {}", itemNo, partNo);
    if (blank(part.Description)) return failure(errorf("{}: description is required", where));
    // Looks at the text before trimming, so a line break at the very end is refused too.
    if (multiLine(part.Description)) {
      return failure(errorf("{}: description must be a single line", where));
    }
    if (part.Qty == 0) return failure(errorf("{}: quantity must be greater than zero", where));
    if (auto st = checkUnit(where, part.UoM, units); !st) return failure(st.error());
    if (part.MarginPercent > MaxMarginPercent) {
      return failure(
          errorf("{}: margin percent cannot be greater than {}", where, MaxMarginPercent));
    }
    if (part.DiscountPercent > MaxDiscountPercent) {
      return failure(
          errorf("{}: discount percent cannot be greater than {}", where, MaxDiscountPercent));
    }
    // `item` is const, so the trimming is done on a copy, which also carries over the fields not
    // touched here.
    QuotationSubItemInput clean = part;
    clean.Description = std::string(trimSpace(part.Description));
    clean.UoM = std::string(trimSpace(part.UoM));
    int detailNo = 0;
    for (QuotationSubSubItemInput& detail : clean.SubSubItems) {
      ++detailNo;
      if (blank(detail.Description)) {
        return failure(errorf("{} detail {}: description is required", where, detailNo));
      }
      if (multiLine(detail.Description)) {
        return failure(errorf("{} detail {}: description must be a single line", where, detailNo));
      }
      detail.Description = std::string(trimSpace(detail.Description));
    }
    out.push_back(std::move(clean));
  }
  return out;
}

// Returns the resolved tax type, service category and rates; the input's own TaxType and
// ServiceCategory stay as given.
Result<ResolvedTax> validateInput(QuotationInput& input, const UnitList& units,
                                  std::string_view canonicalUoM) {
  if (input.Items.empty()) return failure(Error("at least one item is required"));
  int no = 0;
  for (QuotationItemInput& item : input.Items) {
    if (auto st = validateItem(++no, item, units, canonicalUoM); !st) return failure(st.error());
  }

  if (input.Subject.empty()) return failure(Error("subject is required"));
  input.Note = std::string(trimSpace(input.Note));
  // Counted after trimming and in characters, not bytes, so surrounding spaces do not use up the
  // limit and an accented letter counts once.
  if (utf8::count(input.Note) > maxNoteLen) {
    return failure(errorf("note cannot be longer than {} characters", maxNoteLen));
  }
  if (blank(input.RecipientName)) {
    return failure(withHint(Error("recipient name are required"),
                            "add \"recipientName\" to the input file: the person the quotation "
                            "is addressed to"));
  }
  if (input.Validity == 0) return failure(Error("validity must be greater than zero"));
  if (input.PaymentTerm == 0) return failure(Error("payment term must be greater than zero"));
  if (input.DiscountPercent > MaxDiscountPercent) {
    return failure(Error("discount percent cannot be greater than 100"));
  }
  // Must come before the tax is worked out, since both the branch below and resolveTax read the
  // zone.
  if (input.TaxZone.empty()) input.TaxZone = "FTZ";

  ResolvedTax tax{input.TaxType, input.ServiceCategory, {}};
  // An explicit tax type is used as it is, without consulting TaxCategory. Without one, FTZ means
  // "Goods" and any other zone derives both type and service category from the older TaxCategory
  // value.
  if (input.TaxType.empty()) {
    if (input.TaxZone == "FTZ") {
      if (!input.TaxCategory.empty()) return failure(Error("FTZ must not have a tax category"));
      tax.TaxType = "Goods";
    } else {
      auto derived = legacyTaxCategoryToNew(input.TaxCategory);
      if (!derived) return failure(errorf("invalid tax category: {}", quote(input.TaxCategory)));
      tax.TaxType = derived->TaxType;
      tax.ServiceCategory = derived->ServiceCategory;
    }
  }
  // Given and derived types both pass through here, so a combination resolveTax refuses fails in
  // either case.
  auto rates = resolveTax(input.TaxZone, tax.TaxType, tax.ServiceCategory);
  if (!rates) return failure(rates.error());
  tax.Rates = std::move(*rates);

  // Upper-cased for the comparison only: "fob" is looked up as "FOB", while the input keeps its
  // own spelling.
  const std::string incoterm = toUpper(input.Incoterm);
  if (std::ranges::find(kIncoterms, incoterm) == kIncoterms.end()) {
    std::vector<std::string> accepted(kIncoterms.begin(), kIncoterms.end());
    return failure(withHint(errorf("invalid incoterm: {}", input.Incoterm),
                            fmt::format("\"incoterm\" is one of {}", commaList(accepted))));
  }
  return tax;
}

}  // namespace nolt::core
