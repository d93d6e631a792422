// The currency catalogue and the display text of integer amounts.
//
// Amounts are integers in the currency's smallest unit (whole rupiah for IDR, cents for USD);
// nothing here uses floating point. Amount texts never carry the symbol: whoever prints an
// amount places the symbol from Affixes (or Decorate). No operation fails: an unknown, empty or
// malformed code behaves as IDR everywhere except Lookup, which reports the miss.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nolt::vocab::currency {

struct Info {
  std::string Code;           // ISO 4217, three upper-case letters
  int64_t Exponent = 0;       // decimal digits of the smallest unit (0 or 2)
  std::string Symbol;         // UTF-8
  bool SymbolAfter = false;   // the symbol follows the amount
  bool SymbolSpaced = false;  // one space separates symbol and amount
  std::string GroupSep;       // thousands separator
  std::string DecimalSep;     // between whole and fractional digits
};

// The code every operation falls back to.
inline constexpr std::string_view kDefaultCode = "IDR";

// Every catalogue code in ascending byte order (a fresh list each call).
std::vector<std::string> Codes();

// The entry for `code` after trimming white space and upper-casing it (Unicode rules); the
// bool is false and the Info all zero values when the catalogue has no such code.
std::pair<Info, bool> Lookup(std::string_view code);

// The catalogue's code for `code` ("USD" for " usd "), "IDR" when Lookup misses.
std::string Normalize(std::string_view code);

// `minor` smallest units in the currency's notation, without symbol: "1.234.567" (IDR),
// "1,234,567.89" (USD 123456789). The fraction is always written for exponent-2 currencies.
std::string FormatAmount(std::string_view code, uint64_t minor);

// What the file's and the wire's amounts count, in plain English: the smallest unit's plural
// name ("US cents" for USD, "pence" for GBP), or empty for a currency whose smallest unit is its
// whole one (IDR, JPY), and for a code the catalogue does not know (which behaves as IDR).
std::string_view MinorUnitName(std::string_view code);

// As FormatAmount, with "-" before the magnitude of a negative amount (INT64_MIN included).
std::string FormatSignedAmount(std::string_view code, int64_t minor);

// Where the symbol goes: (prefix, suffix), exactly one of them non-empty, spacing included
// ("Rp", "") for IDR, ("", " €") for EUR, ("AED ", "") for AED.
std::pair<std::string, std::string> Affixes(std::string_view code);

// prefix + bare + suffix: an amount text with its symbol.
std::string Decorate(std::string_view code, std::string_view bare);

}  // namespace nolt::vocab::currency
