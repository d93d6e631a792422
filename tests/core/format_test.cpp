/*
 * Fixes the exact text and numbers that the formatting and tax functions return: lead times,
 * dates, split descriptions, escaped HTML, tax rates and error messages. Most tests walk a table
 * with one row per input and its expected result, so a new rule usually means a new row. The
 * functions are called directly, with no server or fixture. The one piece of shared state is the
 * process's time zone, which a single test changes and must put back.
 */
#include "core/format.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "core/tax.h"
#include "testing.h"

namespace nolt::core {
namespace {

// Zero parts are left out, and 1 takes the singular. Two parts are joined by "and" alone, three or
// more by commas with one before "and"; all zeros give a dash.
TEST(Format, LeadTime) {
  struct Case {
    uint8_t y, m, w, d;
    const char* want;
  };
  const Case cases[] = {
      {0, 0, 0, 0, "-"},
      {1, 0, 0, 0, "1 Year"},
      {0, 0, 0, 255, "255 Days"},
      {0, 2, 0, 1, "2 Months and 1 Day"},
      {2, 0, 1, 0, "2 Years and 1 Week"},
      {0, 1, 2, 3, "1 Month, 2 Weeks, and 3 Days"},
      {1, 2, 3, 4, "1 Year, 2 Months, 3 Weeks, and 4 Days"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatLeadTime(c.y, c.m, c.w, c.d), c.want);
}

TEST(Format, DatePrintsFullMonthAndPaddedDay) {
  using namespace std::chrono;
  EXPECT_EQ(formatDate(2026y / March / 5d), "March 05, 2026");
  EXPECT_EQ(formatDate(2025y / December / 31d), "December 31, 2025");
  EXPECT_EQ(formatDate(999y / January / 10d), "January 10, 0999");
}

TEST(Format, LocalDateFollowsTheTimeZone) {
  using namespace std::chrono;
  const char* old = std::getenv("TZ");
  // Copied before setenv runs, because changing the variable may invalidate the pointer from
  // getenv.
  const std::string saved = old ? old : "";
  // 20:00 UTC on 4 March is already 5 March in Jakarta (UTC+7).
  const auto when = sys_days{2026y / March / 4d} + hours{20};
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(localDate(when), 2026y / March / 4d);
  // POSIX counts offsets westward, so -7 means seven hours ahead of UTC: 20:00 becomes 03:00 the
  // next day. tzset must follow each change for the C library to use it.
  setenv("TZ", "<WIB>-7", 1);
  tzset();
  EXPECT_EQ(localDate(when), 2026y / March / 5d);
  // An unset TZ is not the same as an empty one, so it is removed again and not set to the saved
  // empty string.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(Format, SplitDescription) {
  struct Case {
    const char* name;
    const char* text;
    const char* main;
    std::vector<std::string> bullets;
  };
  // A bullet is a dash followed by a blank and some text. Other non-blank lines are trimmed and
  // joined with single spaces into the main text, even when they follow a bullet: "Pump set" and
  // the lone "-" give "Pump set -".
  const Case cases[] = {
      {"bullet and lone dash", "Pump set\n- 2 units\n-", "Pump set -", {"2 units"}},
      {"dash without blank is main text", "-2 units", "-2 units", {}},
      {"crlf and blank lines",
       "  Panel \r\n\r\n board\r\n-   wired  \r\n- ",
       "Panel board -",
       {"wired"}},
      {"only bullets", "- a\n- b", "", {"a", "b"}},
      {"empty", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SplitDescription got = splitDescriptionLines(c.text);
    EXPECT_EQ(got.Main, c.main);
    EXPECT_EQ(got.Bullets, c.bullets);
  }
}

// Without main text the result is empty, with no empty div. Quotes come out as numeric entities,
// so the comparison is exact.
TEST(Format, DescriptionMainIsEscapedHTML) {
  EXPECT_EQ(formatDescriptionMain("- only a bullet"), "");
  EXPECT_EQ(formatDescriptionMain("Tom's <b>\"A&B\"</b>"),
            "<div class=\"desc-main\">Tom&#39;s &lt;b&gt;&#34;A&amp;B&#34;&lt;/b&gt;</div>");
}

TEST(Tax, Table) {
  struct Case {
    const char* zone;
    const char* type;
    const char* category;
    // Rates are whole basis points, so that 1.75% is exactly 175 and 11% is 1100.
    uint16_t ppn, pph22;
    const char* label;
  };
  // The zone decides the rate for goods only; services give the same result in both zones and
  // depend on the category.
  const Case cases[] = {
      {"FTZ", "Goods", "", 0, 0, "Goods - FTZ (0%)"},
      {"NonFTZ", "Goods", "", 1100, 0, "Goods - PPN 11%"},
      {"FTZ", "Services", "NonConstruction", 0, 200, "Services - Non-construction 2% PPh22"},
      {"NonFTZ", "Services", "NonConstruction", 0, 200, "Services - Non-construction 2% PPh22"},
      {"FTZ", "Services", "Construction", 0, 175, "Services - Construction 1.75% PPh22"},
      {"NonFTZ", "Services", "Construction", 0, 175, "Services - Construction 1.75% PPh22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + "/" + c.type + "/" + c.category);
    auto got = resolveTax(c.zone, c.type, c.category);
    ASSERT_OK(got);
    EXPECT_EQ(got->PpnBps, c.ppn);
    EXPECT_EQ(got->Pph22Bps, c.pph22);
    EXPECT_EQ(got->Label, c.label);
  }
}

// Values are matched with exact case, and the refused value is quoted in the message. Goods with a
// category are refused, not silently accepted.
TEST(Tax, Refusals) {
  struct Case {
    const char* zone;
    const char* type;
    const char* category;
    const char* message;
  };
  const Case cases[] = {
      {"ftz", "Goods", "", "invalid tax zone: \"ftz\""},
      {"FTZ", "Goods", "Construction", "goods must not have a service category"},
      {"FTZ", "Services", "", "services require a category: \"\""},
      {"FTZ", "Services", "construction", "services require a category: \"construction\""},
      {"NonFTZ", "goods", "", "invalid tax type: \"goods\""},
  };
  for (const Case& c : cases) {
    auto got = resolveTax(c.zone, c.type, c.category);
    ASSERT_FALSE(got.has_value()) << c.message;
    EXPECT_EQ(got.error().message(), c.message);
  }
}

// One old name maps to a type and a category together, with an empty category for goods. Unknown
// names, including a different case, give no value.
TEST(Tax, LegacyCategories) {
  EXPECT_EQ(legacyTaxCategoryToNew("SupplyOnly")->TaxType, "Goods");
  EXPECT_EQ(legacyTaxCategoryToNew("SupplyOnly")->ServiceCategory, "");
  EXPECT_EQ(legacyTaxCategoryToNew("SupplyInstall")->ServiceCategory, "NonConstruction");
  EXPECT_EQ(legacyTaxCategoryToNew("SupplyInstallConstruction")->ServiceCategory, "Construction");
  EXPECT_FALSE(legacyTaxCategoryToNew("supplyonly").has_value());
  EXPECT_FALSE(legacyTaxCategoryToNew("").has_value());
}

}  // namespace
}  // namespace nolt::core
