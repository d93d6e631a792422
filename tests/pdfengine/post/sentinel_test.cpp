/*
 * Checks the search for a fill operator of a marker colour in PDF page content, and the number and
 * hex colour parsing under it. The search returns the offset just past the matching "rg" line, or
 * nothing, so a caller can go on from there.
 */
#include "pdfengine/post/sentinel.h"

#include <gtest/gtest.h>

#include "pdfengine/post/color.h"

namespace nolt::post {
namespace {

// As fractions these are about 0.99608, 0.99216 and 0.98824, so "0.996 0.992 0.988" matches within
// 0.0005 and white does not.
constexpr Rgb kGradient{0xFE, 0xFD, 0xFC};

TEST(SentinelFill, MatchesWithinHalfAThousandth) {
  struct Case {
    std::string content;
    std::optional<std::size_t> end;
  } cases[] = {
      {"q\n0.996078431372549 0.9921568627450981 0.9882352941176471 rg\n0 0 1 1 re\n", 61},
      {"q\n0.996 0.992 0.988 rg\nf\n", 23},
      {"q\n1 1 1 rg\nf\n", std::nullopt},
      {"q\n0.996 0.992 rg\nf\n", std::nullopt},
      {"q\n0.996 x 0.988 rg\nf\n", std::nullopt},
      {std::string(80, 'a') + " 0.996 0.992 0.988 rg\n", 102},  // only the last three fields count
      {"1 1 1 rg\n0.996 0.992 0.988 rg\n", 30},                 // the second operator matches
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sentinelFillEnd(c.content, 0, kGradient), c.end) << c.content;
  }
  std::string two = "0.996 0.992 0.988 rg\nf\n0.996 0.992 0.988 rg\nf\n";
  // The first operator's line is 21 bytes long, and starting at offset 1, inside its first number,
  // still finds it.
  EXPECT_EQ(sentinelFillEnd(two, 1, kGradient), 21u);
  EXPECT_EQ(sentinelFillEnd(two, 22, kGradient), 44u);
  EXPECT_EQ(sentinelFillEnd(two, 45, kGradient), std::nullopt);
}

TEST(SentinelFill, LastThreeFloats) {
  EXPECT_EQ(lastThreeFloats("  a 1 2.5 -3 \n"), (std::array<double, 3>{1, 2.5, -3}));
  EXPECT_EQ(lastThreeFloats("1 2"), std::nullopt);
  EXPECT_EQ(lastThreeFloats("1 2 3x"), std::nullopt);
}

TEST(ColourText, ParseHexAndColorOf) {
  EXPECT_EQ(parseHex("#1A237E"), 0x1A237Eu);
  EXPECT_EQ(parseHex("#1a237e"), 0x1A237Eu);
  EXPECT_EQ(parseHex("#FFF"), 0x000FFFu);  // red 0, green 15, blue 255
  // Bad digits and an empty string parse to 0, the same as black; only colorOf tells an empty
  // string apart, by returning nothing.
  EXPECT_EQ(parseHex("#GG0000"), 0u);
  EXPECT_EQ(parseHex(""), 0u);
  EXPECT_EQ(colorOf(""), std::nullopt);
  auto c = colorOf("#FF8000");
  ASSERT_TRUE(c.has_value());
  EXPECT_DOUBLE_EQ(c->r, 1);
  EXPECT_DOUBLE_EQ(c->g, 128 / 255.0);
  EXPECT_DOUBLE_EQ(c->b, 0);
}

}  // namespace
}  // namespace nolt::post
