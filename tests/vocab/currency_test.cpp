/*
 * Pins how a currency code finds its catalogue entry and how that entry shapes money text. The
 * formatting and naming tests expect the same tolerant reading of a code that the lookup tests
 * check directly: white space is trimmed, letters are upper-cased, and a code that still matches
 * nothing behaves as IDR. Expected texts are literals, so a changed separator, symbol or exponent
 * shows up here.
 */
#include "vocab/currency.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace nolt::vocab::currency {
namespace {

TEST(Currency, FormatAmountFollowsEachCurrencysNotation) {
  // Amounts count the currency's smallest unit, so USD 123456789 splits into 1234567 and 89 before
  // the whole part is grouped, and USD 5 needs a zero put in front of its single digit. UINT64_MAX
  // must keep its last digits, which a detour through double would round.
  struct Case {
    const char* code;
    uint64_t minor;
    const char* want;
  } cases[] = {
      {"IDR", 0, "0"},
      {"IDR", 999, "999"},
      {"IDR", 1000, "1.000"},
      {"IDR", 123456, "123.456"},
      {"IDR", 1234567, "1.234.567"},
      {"IDR", UINT64_MAX, "18.446.744.073.709.551.615"},
      {"USD", 0, "0.00"},
      {"USD", 5, "0.05"},
      {"USD", 100, "1.00"},
      {"USD", 123456789, "1,234,567.89"},
      {"USD", UINT64_MAX, "184,467,440,737,095,516.15"},
      {"EUR", 123456, "1.234,56"},
      {"JPY", 1234567, "1,234,567"},
      {"VND", 1234567, "1.234.567"},
      {"INR", 1234567890, "12,345,678.90"},  // threes, no lakh grouping
      {"XYZ", 1500, "1.500"},                // unknown: IDR rules
      {"", 1500, "1.500"},
      {" usd\t", 100, "1.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAmount(c.code, c.minor), c.want) << c.code << " " << c.minor;
  }
}

TEST(Currency, FormatSignedAmountPrefixesTheMagnitude) {
  EXPECT_EQ(FormatSignedAmount("IDR", -1500), "-1.500");
  EXPECT_EQ(FormatSignedAmount("IDR", 0), "0");
  EXPECT_EQ(FormatSignedAmount("IDR", 1500), "1.500");
  EXPECT_EQ(FormatSignedAmount("USD", -5), "-0.05");
  // The magnitude of the smallest int64_t is one more than the largest int64_t, so negating it as
  // a signed value would overflow.
  EXPECT_EQ(FormatSignedAmount("IDR", std::numeric_limits<int64_t>::min()),
            "-9.223.372.036.854.775.808");
  EXPECT_EQ(FormatSignedAmount("IDR", std::numeric_limits<int64_t>::max()),
            "9.223.372.036.854.775.807");
}

TEST(Currency, AffixesAndDecorate) {
  // Any space belongs to the affix itself (" €", "AED "), so Decorate's result is prefix, text and
  // suffix with nothing added between them.
  struct Case {
    const char* code;
    const char* prefix;
    const char* suffix;
    const char* decorated;  // Decorate(code, "1")
  } cases[] = {
      {"IDR", "Rp", "", "Rp1"},     {"EUR", "", " €", "1 €"}, {"VND", "", " ₫", "1 ₫"},
      {"AED", "AED ", "", "AED 1"}, {"USD", "$", "", "$1"},   {"CNY", "CN¥", "", "CN¥1"},
      {"ZZZ", "Rp", "", "Rp1"},     {"", "Rp", "", "Rp1"},
  };
  for (const Case& c : cases) {
    const auto [prefix, suffix] = Affixes(c.code);
    EXPECT_EQ(prefix, c.prefix) << c.code;
    EXPECT_EQ(suffix, c.suffix) << c.code;
    EXPECT_EQ(Decorate(c.code, "1"), c.decorated) << c.code;
  }
}

// Every currency with cents names them, so a note about the file's amounts never reads
// "hundredths" for a catalogue currency.
TEST(Currency, MinorUnitNameOnlyWhereThereAreCents) {
  for (const std::string& code : Codes()) {
    const bool cents = Lookup(code).first.Exponent > 0;
    EXPECT_EQ(MinorUnitName(code).empty(), !cents) << code;
    if (cents) {
      EXPECT_NE(MinorUnitName(code), "hundredths") << code;
    }
  }
  EXPECT_EQ(MinorUnitName(" usd "), "US cents");
  EXPECT_EQ(MinorUnitName("GBP"), "pence");
  EXPECT_EQ(MinorUnitName("ZZZ"), "");  // behaves as IDR
}

TEST(Currency, CodesAreSortedAndFresh) {
  // The list is compared whole and in order, so a currency added to the catalogue must be added
  // here at its sorted place.
  const std::vector<std::string> want = {"AED", "AUD", "CNY", "EUR", "GBP", "HKD", "IDR", "INR",
                                         "JPY", "KRW", "MYR", "PHP", "SGD", "THB", "USD", "VND"};
  std::vector<std::string> codes = Codes();
  EXPECT_EQ(codes, want);
  // Emptying the caller's vector must not shorten what the next call returns.
  codes.clear();
  EXPECT_EQ(Codes(), want);
  for (const std::string& code : want)
    EXPECT_TRUE(Lookup(code).second) << code;
}

TEST(Currency, LookupTrimsAndUpperCases) {
  struct Case {
    const char* code;
    const char* want;  // nullptr: a miss
  } cases[] = {
      {"usd", "USD"},
      {"  Eur \n", "EUR"},
      {"\u00a0jpy\u3000", "JPY"},  // Unicode white space is trimmed too
      {"\u0131nr", "INR"},         // dotless i upper-cases to I
      {"u\u017fd", "USD"},         // long s upper-cases to S
      {"US", nullptr},
      {"USDX", nullptr},
      {"U SD", nullptr},
      {"", nullptr},
      {"\xff"
       "USD",
       nullptr},
      {"\u00fcsd", nullptr},
  };
  for (const Case& c : cases) {
    const auto [info, found] = Lookup(c.code);
    if (c.want == nullptr) {
      // A miss hands back a blank record. Its exponent of 0 looks like that of a currency without
      // cents, so only the flag tells the two apart.
      EXPECT_FALSE(found) << c.code;
      EXPECT_EQ(info.Code, "") << c.code;
      EXPECT_EQ(info.Exponent, 0) << c.code;
      EXPECT_EQ(info.Symbol, "") << c.code;
    } else {
      EXPECT_TRUE(found) << c.code;
      EXPECT_EQ(info.Code, c.want) << c.code;
    }
  }
  const auto [eur, found] = Lookup("EUR");
  ASSERT_TRUE(found);
  EXPECT_EQ(eur.Exponent, 2);
  EXPECT_EQ(eur.Symbol, "€");
  EXPECT_TRUE(eur.SymbolAfter);
  EXPECT_TRUE(eur.SymbolSpaced);
  EXPECT_EQ(eur.GroupSep, ".");
  EXPECT_EQ(eur.DecimalSep, ",");
}

TEST(Currency, NormalizeFallsBackToIDR) {
  EXPECT_EQ(Normalize(""), "IDR");
  EXPECT_EQ(Normalize("eur"), "EUR");
  EXPECT_EQ(Normalize(" usd "), "USD");
  EXPECT_EQ(Normalize("US"), "IDR");
}

}  // namespace
}  // namespace nolt::vocab::currency
