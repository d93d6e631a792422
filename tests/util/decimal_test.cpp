#include "util/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace nolt::decimal {
namespace {

std::string printf_like(double v, int digits) {
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  EXPECT_EQ(ec, std::errc());
  return std::string(buf, end);
}

std::string fixed(double v, int digits) {
  std::string s;
  appendFixed(s, v, digits);
  return s;
}

TEST(Decimal, FixedWritesWhatPrintfWrites) {
  const struct {
    double v;
    int digits;
    const char* want;
  } cases[] = {
      {0, 5, "0.00000"},
      {-0.0, 2, "-0.00"},
      {-0.001, 2, "-0.00"},
      {595.91998, 5, "595.91998"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {1e-7, 6, "0.000000"},
      {99999999.5, 1, "99999999.5"},
      {1e20, 2, "100000000000000000000.00"},
      {-841.92, 4, "-841.9200"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed(c.v, c.digits), c.want) << c.v << " " << c.digits;
  }
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 2), "inf");
}

// The integer path must agree with the exact conversion everywhere, above all near the halves
// where a rounding slip would show: random page coordinates, exact ties and their neighbours.
TEST(Decimal, FixedAgreesWithTheExactConversion) {
  std::mt19937_64 rng(20261214);
  std::uniform_real_distribution<double> coord(-2000, 2000);
  for (int i = 0; i < 200000; ++i) {
    double v = coord(rng);
    const int digits = static_cast<int>(rng() % 9);
    if (i % 3 == 1) {  // a tie at this precision, or one step either side of it
      const double unit = std::pow(10.0, -digits);
      v = (std::floor(v / unit) + 0.5) * unit;
      if (i % 2) v = std::nextafter(v, (i % 4) ? 1e9 : -1e9);
    }
    if (i % 3 == 2) {  // a number with few binary digits: 12.5, 0.25, 1/64
      v = std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 100000) - 50000),
                     -static_cast<int>(rng() % 12));
    }
    ASSERT_EQ(fixed(v, digits), printf_like(v, digits)) << v << " with " << digits;
  }
}

TEST(Decimal, HexAndIntegers) {
  std::string s;
  appendHex4(s, 0);
  appendHex4(s, 0x2A);
  appendHex4(s, 0xBEEF);
  appendHex4(s, 0x1F600);
  appendInt(s, -42);
  EXPECT_EQ(s, "0000002ABEEF1F600-42");
}

}  // namespace
}  // namespace nolt::decimal
