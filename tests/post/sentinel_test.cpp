/*
 * Two marker colours are chosen so that no palette role uses them, and later found again as fill
 * operators in page content. chooseSentinels walks a list of candidates for each marker and takes
 * the first the palette leaves free; sentinelFillEnd then searches content for an "rg" whose
 * operands match such a colour. The tests fix the candidate order, the wording of the errors and
 * the tolerance of the match.
 */
#include "post/sentinel.h"

#include <gtest/gtest.h>

#include "post/color.h"
#include "testing.h"

namespace nolt::post {
namespace {

// Also the first gradient candidate. As PDF operands its channels are 254/255, 253/255 and
// 252/255, the long decimals in the fill cases below.
constexpr Rgb kGradient{0xFE, 0xFD, 0xFC};

using vocab::theme::DefaultTheme;
using vocab::theme::Palette;

TEST(ChooseSentinels, FirstFreeCandidates) {
  Palette p = DefaultTheme().Resolve();
  auto s = chooseSentinels(p);
  ASSERT_OK(s);
  EXPECT_EQ(s->gradient, (Rgb{0xFE, 0xFD, 0xFC}));
  EXPECT_EQ(s->clip, (Rgb{0x01, 0x02, 0x03}));

  p.Soft = "#fefdfc";  // lower case with its hash still collides
  p.Rule = "#FEFDFD";  // one unit away does not
  p.Edge = "#010203";
  p.Muted = "02ff01";  // no hash
  // Gradient loses its first candidate and moves to the second. Clip loses two, 010203 and 02FF01,
  // and lands on the third. A collision needs all three channels equal, so FEFDFD blocks nothing.
  s = chooseSentinels(p);
  ASSERT_OK(s);
  EXPECT_EQ(s->gradient, (Rgb{0xFF, 0x00, 0xFF}));
  EXPECT_EQ(s->clip, (Rgb{0xFF, 0x02, 0x02}));
}

TEST(ChooseSentinels, PaletteHoldingEveryCandidateFails) {
  Palette p;  // roles left empty are neither compared nor listed
  p.Deep = "#FEFDFC";
  p.Accent = "#ff00ff";
  p.Surface = "#00FFFF";
  p.Green = "#7FFF00";
  auto s = chooseSentinels(p);
  ASSERT_FALSE(s.has_value());
  // The message lists the roles in palette order and writes their colours in upper case with a
  // hash, however they were given.
  EXPECT_EQ(s.error().message(),
            "pdfengine: no free gradient sentinel colour: palette collides with all 4 candidates "
            "(Deep #FEFDFC, Accent #FF00FF, Surface #00FFFF, Green #7FFF00)");

  // None of these colours blocks a gradient candidate, so that choice succeeds and the clip error
  // is the one reported.
  Palette c;
  c.Ink = "#010203";
  c.Rail = "#02FF01";
  c.Decor0 = "#FF0202";
  c.Paper = "#0202FF";
  EXPECT_EQ(chooseSentinels(c).error().message(),
            "pdfengine: no free clip sentinel colour: palette collides with all 4 candidates "
            "(Ink #010203, Rail #02FF01, Decor0 #FF0202, Paper #0202FF)");
}

TEST(ChooseSentinels, RolesInTheirFixedOrder) {
  Palette p = DefaultTheme().Resolve();
  std::vector<std::string> names;
  for (const auto& r : paletteRoles(p))
    names.push_back(r.name);
  // Error texts list roles in this order, so a change here also changes those messages.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Deep", "Accent", "Soft", "Ink", "Surface", "Edge", "Rule",
                                      "Secondary", "Emphasis", "SubInk", "SubNo", "Muted", "Rail",
                                      "Decor0", "Decor1", "Page0", "Page1", "Paper", "Green"}));
  EXPECT_TRUE(paletteColours(p).contains("1A1A1A"));  // Ink "#1a1a1a"
  EXPECT_TRUE(
      describePalette(p).starts_with("Deep #1A237E, Accent #284AF3, Soft #D6E4FF, Ink "
                                     "#1A1A1A, Surface #"));
}

// Rounded operands still match: 0.996 is about 0.00008 from 254/255. A neighbouring channel value
// is 1/255, about 0.0039, away and so stays outside the tolerance. The result is the position
// after the line break that follows "rg", 23 in the second case.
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
  // Each operator line is 21 bytes and "f" with its line break 2, so the second fill starts at 23
  // and ends at 44. A search from 45 finds nothing.
  EXPECT_EQ(sentinelFillEnd(two, 1, kGradient), 21u);
  EXPECT_EQ(sentinelFillEnd(two, 22, kGradient), 44u);
  EXPECT_EQ(sentinelFillEnd(two, 45, kGradient), std::nullopt);
}

TEST(SentinelFill, LastThreeFloats) {
  // Fields before the last three are not parsed, so the "a" does no harm, while a stray letter
  // within the three spoils the whole result.
  EXPECT_EQ(lastThreeFloats("  a 1 2.5 -3 \n"), (std::array<double, 3>{1, 2.5, -3}));
  EXPECT_EQ(lastThreeFloats("1 2"), std::nullopt);
  EXPECT_EQ(lastThreeFloats("1 2 3x"), std::nullopt);
}

TEST(ColourText, ParseHexAndColorOf) {
  EXPECT_EQ(parseHex("#1A237E"), 0x1A237Eu);
  EXPECT_EQ(parseHex("#1a237e"), 0x1A237Eu);
  EXPECT_EQ(parseHex("#FFF"), 0x000FFFu);  // red 0, green 15, blue 255
  // Digits that cannot be read give 0, the same value as black, so parseHex alone cannot report a
  // bad colour.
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
