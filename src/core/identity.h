// The company behind every quotation: letterhead, currency, units of measure, brand colours
// and printed labels, and the client directory quotations are addressed from.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vocab/labels.h"

namespace nolt::core {

struct CompanyIdentity {
  std::string Name;                          // legal name (letterhead)
  std::string Address;                       // postal address (letterhead)
  std::string Currency;                      // may be empty: IDR is then used
  std::string CanonicalUoM;                  // the unit every package line must use
  std::map<std::string, std::string> Units;  // unit value → display label
  std::string ThemeQDeep;
  std::string ThemeQAccent;
  std::string ThemeQSoft;
  std::string ThemeQInk;
  vocab::labels::DocumentLabels Labels;

  bool operator==(const CompanyIdentity&) const = default;
};

// The company record the identity is taken from (the server's company resource).
struct CompanyProfile {
  std::string ThemeQDeep;
  std::string ThemePSoft;
  std::string Phone;
  std::string Email;
  std::string TaxID;
  std::string ThemePInk;
  std::string ThemeQSoft;
  std::string LegalName;
  std::string Address;
  std::string ThemeQInk;
  std::string ThemePDeep;
  std::string ThemePAccent;
  std::string ThemeQAccent;
  std::string Currency;
  std::string CanonicalUoM;
  bool HasLogo = false;
};

struct CompanyUnit {
  std::string Value;
  std::string Label;
};

struct CompanyLabelEntry {
  std::string Key;
  std::string Value;
  std::string Default;
  int64_t MaxLength = 0;
  bool Terms = false;
};

// One entry of the client directory.
struct ManagedClient {
  std::string Name;  // legal name
  std::string PrimaryAddress;
  int64_t ID = 0;
  int64_t QuotationCount = 0;
  int16_t Code = 0;  // what a quotation's CustomerID refers to

  bool operator==(const ManagedClient&) const = default;
};

// The built-in letterhead, set when the program is built.
std::string builtinLegalName();
std::string builtinAddress();

// Lot, Pc, EA, LS, set, meter, m2, m3, Hour, Day, Week, Month, Year, Quarter, each its own label.
std::map<std::string, std::string> defaultUnitsMap();

// The identity used when the company's cannot be loaded: the built-in letterhead, canonical
// unit "Lot", the built-in units, no currency (so IDR), no brand colours and blank labels.
CompanyIdentity DefaultCompanyIdentity();

// `identity` with the gaps a document cannot have filled: the built-in units when it has none,
// "Lot" for a blank canonical unit, and each blank label at its default.
CompanyIdentity completeIdentity(CompanyIdentity identity);

// The identity of a company record with its units and labels.
CompanyIdentity identityFromProfile(const CompanyProfile& profile,
                                    std::map<std::string, std::string> units,
                                    vocab::labels::DocumentLabels labels);

}  // namespace nolt::core
