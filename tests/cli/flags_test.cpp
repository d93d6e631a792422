/*
 * Tests the flag parser by itself, apart from the command tree: the spellings it takes, where it
 * stops, its error texts, and how it reads whole numbers and durations. Most tests declare a Vars,
 * let makeSet tie four flags to its fields, call Parse, and then read the values from the Vars and
 * the unread words from Parse's result.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

namespace nolt::cli {
namespace {

// The flag set writes through pointers to these fields, so a Vars must outlive the set made from
// it. limit starts at 0 but is registered with 20, so finding 20 shows that the registered default
// was applied.
struct Vars {
  std::string api;
  bool json = false;
  int64_t limit = 0;
  Duration timeout{};
};

FlagSet makeSet(Vars& v) {
  FlagSet fs("test");
  fs.String("api", &v.api, "", "");
  fs.Bool("json", &v.json, false, "");
  fs.Int("limit", &v.limit, 20, "");
  fs.DurationFlag("timeout", &v.timeout, std::chrono::seconds(60), "");
  return fs;
}

// Parsing stops at "rest", the first word that isn't a flag or a flag's value. The --json=false
// behind it is handed back unread, which is why json is still true.
TEST(FlagSet, AcceptsEveryWrittenForm) {
  Vars v;
  FlagSet fs = makeSet(v);
  std::vector<std::string> args = {"-api=x", "--json", "--limit", "5",           "-timeout=1m30s",
                                   "--api",  "y",      "rest",    "--json=false"};
  auto rest = fs.Parse(args);
  ASSERT_TRUE(rest.has_value()) << rest.error().message();
  EXPECT_EQ(v.api, "y");  // the later occurrence wins
  EXPECT_TRUE(v.json);
  EXPECT_EQ(v.limit, 5);
  EXPECT_EQ(v.timeout, std::chrono::seconds(90));
  EXPECT_EQ(*rest, (std::vector<std::string>{"rest", "--json=false"}));
}

// The "--" stays at the head of the remaining words, so the caller can see why parsing stopped;
// parseInterspersed is the one that drops it.
TEST(FlagSet, StopsAtDoubleDashWithoutConsumingIt) {
  Vars v;
  FlagSet fs = makeSet(v);
  std::vector<std::string> args = {"--json", "--", "--limit", "3"};
  auto rest = fs.Parse(args);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(*rest, (std::vector<std::string>{"--", "--limit", "3"}));
  EXPECT_EQ(v.limit, 20);
}

// Messages name a known or unknown flag with one dash even when two were typed; only bad syntax is
// quoted as written. A request for help also arrives as an error, so callers have to tell it apart
// from a mistake.
TEST(FlagSet, ReportsErrorsInTheUsualWords) {
  const struct {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--bogus"}, "flag provided but not defined: -bogus"},
      {{"-h"}, "flag: help requested"},
      {{"--help"}, "flag: help requested"},
      {{"--api"}, "flag needs an argument: -api"},
      {{"--limit", "x"}, "invalid value \"x\" for flag -limit: parse error"},
      {{"--limit=99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -limit: value out of range"},
      {{"--timeout", "5"}, "invalid value \"5\" for flag -timeout: parse error"},
      {{"--json=maybe"}, "invalid boolean value \"maybe\" for -json: parse error"},
      {{"---json"}, "bad flag syntax: ---json"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const auto& c : cases) {
    Vars v;
    FlagSet fs = makeSet(v);
    auto rest = fs.Parse(c.args);
    ASSERT_FALSE(rest.has_value()) << c.want;
    EXPECT_EQ(rest.error().message(), c.want);
  }
}

// Client codes print as "08": a leading zero is padding, never a base.
TEST(FlagSet, IntegersAreDecimalAsTyped) {
  // "-010" is -10, not -8. The last row is the smallest 64-bit value, whose digits without the
  // sign would be out of range.
  const struct {
    std::string in;
    int64_t want;
  } cases[] = {{"0", 0},  {"-7", -7},  {"+7", 7},     {"010", 10},
               {"08", 8}, {"0009", 9}, {"-010", -10}, {"-9223372036854775808", INT64_MIN}};
  for (const auto& c : cases) {
    Vars v;
    FlagSet fs = makeSet(v);
    auto rest = fs.Parse(std::vector<std::string>{"--limit=" + c.in});
    ASSERT_TRUE(rest.has_value()) << c.in << ": " << rest.error().message();
    EXPECT_EQ(v.limit, c.want) << c.in;
  }
  // The whole text must be a number: "1e3" fails instead of giving 1, unlike parseID, which takes
  // 12 from "12abc". An empty value is an error too, not 0.
  const struct {
    std::string in;
    std::string reason;
  } bad[] = {{"0x10", "parse error"},
             {"0X1f", "parse error"},
             {"0o7", "parse error"},
             {"0b101", "parse error"},
             {"1_000", "parse error"},
             {"", "parse error"},
             {"-", "parse error"},
             {" 8", "parse error"},
             {"1e3", "parse error"},
             {"+-1", "parse error"},
             {"9223372036854775808", "value out of range"}};
  for (const auto& b : bad) {
    Vars v;
    FlagSet fs = makeSet(v);
    auto rest = fs.Parse(std::vector<std::string>{"--limit=" + b.in});
    ASSERT_FALSE(rest.has_value()) << b.in;
    EXPECT_EQ(rest.error().message(),
              "invalid value \"" + b.in + "\" for flag -limit: " + b.reason);
  }
}

// Adds up number and unit pairs: "1h2m3.5s" is 3600 + 120 + 3.5 seconds, or 3723500 ms. A bare "0"
// passes without a unit, but "5" does not.
TEST(ParseDuration, UnitsFractionsAndFailures) {
  using namespace std::chrono;
  const struct {
    std::string in;
    Duration want;
  } good[] = {{"30s", seconds(30)},         {"2m", minutes(2)},
              {"1m30s", seconds(90)},       {"1.5h", minutes(90)},
              {"300ms", milliseconds(300)}, {"0", Duration::zero()},
              {"-2s", seconds(-2)},         {"1h2m3.5s", milliseconds(3723500)},
              {"10us", microseconds(10)}};
  for (const auto& c : good) {
    auto d = parseDuration(c.in);
    ASSERT_TRUE(d.has_value()) << c.in;
    EXPECT_EQ(*d, c.want) << c.in;
  }
  // "3000000h" is well formed but too long: 1.08e19 nanoseconds, more than a signed 64-bit count
  // can hold.
  for (std::string bad : {"", "5", "s", "1x", "1.5", "3000000h", "--1s"}) {
    EXPECT_FALSE(parseDuration(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace nolt::cli
