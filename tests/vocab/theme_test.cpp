#include "vocab/theme.h"

#include <gtest/gtest.h>

namespace nolt::vocab::theme {
namespace {

const Palette kDefaultPalette = {
    .Deep = "#1A237E",
    .Accent = "#284AF3",
    .Soft = "#D6E4FF",
    .Ink = "#1a1a1a",
    .Surface = "#F8FAFF",
    .Edge = "#C9D8FE",
    .Rule = "#D3E2FF",
    .Secondary = "#3B3F65",
    .Emphasis = "#2C2F51",
    .SubInk = "#4D506F",
    .SubNo = "#5E6178",
    .Muted = "#8E91B1",
    .Rail = "#B9C5E1",
    .Decor0 = "#DCE8FF",
    .Decor1 = "#CBDAFE",
    .Page0 = "#F4F7FF",
    .Page1 = "#E9F1FF",
    .Paper = "#FFFFFF",
    .Green = "#228B22",
};

const PortalPalette kDefaultPortal = {
    .Deep = "#1A237E",
    .Accent = "#284AF3",
    .Ink = "#1a1a1a",
    .Edge = "#C9D8FE",
    .Secondary = "#3B3F65",
    .Page0 = "#F4F7FF",
    .Page1 = "#E9F1FF",
    .Section = "#EDF3FF",
    .Paper = "#FFFFFF",
    .FieldRule = "#E6EFFF",
    .Label = "#7E81A0",
    .Strong = "#292D4F",
    .Focus = "rgba(40, 74, 243, 0.28)",
    .Shadow = "rgba(26, 35, 126, 0.08)",
};

TEST(Theme, DefaultThemeResolvesToTheReferencePalettes) {
  EXPECT_EQ(DefaultTheme(), (Theme{"#1A237E", "#284AF3", "#D6E4FF", "#1a1a1a"}));
  EXPECT_EQ(Theme{}.Resolve(), kDefaultPalette);
  EXPECT_EQ(DefaultTheme().Resolve(), kDefaultPalette);
  EXPECT_EQ(Theme{}.ResolvePortal(), kDefaultPortal);
  EXPECT_EQ(DefaultTheme().ResolvePortal(), kDefaultPortal);
}

TEST(Theme, InvalidInputsFallBackOneByOne) {
  for (const char* bad : {"", "1A237E", "#1A237", "#1A237G", "#1A237E0", " #1A237E", "#1a237e "}) {
    const Theme t{bad, "#284AF3", "#D6E4FF", "#1a1a1a"};
    EXPECT_EQ(t.Resolve(), kDefaultPalette) << bad;
  }
  const Palette p = Theme{"#1a237e", "nope", "", "#ABCDEF"}.Resolve();
  EXPECT_EQ(p.Deep, "#1a237e");  // kept as given
  EXPECT_EQ(p.Accent, "#284AF3");
  EXPECT_EQ(p.Soft, "#D6E4FF");
  EXPECT_EQ(p.Ink, "#ABCDEF");
  EXPECT_EQ(p.Emphasis, "#2C2F51");  // derived roles are upper case
  EXPECT_EQ(p.Secondary, "#3B3F65");
  EXPECT_EQ((Theme{"#1a237e", "", "", ""}.ResolvePortal().Shadow), "rgba(26, 35, 126, 0.08)");
}

TEST(Theme, GreyDeepGivesGreyTones) {
  const Palette p = Theme{"#333333", "", "", ""}.Resolve();
  EXPECT_EQ(p.Emphasis, "#3E3E3E");
  EXPECT_EQ(p.Secondary, "#505050");
  for (const std::string* c : {&p.SubInk, &p.SubNo, &p.Muted}) {
    EXPECT_EQ(c->substr(1, 2), c->substr(3, 2)) << *c;
    EXPECT_EQ(c->substr(1, 2), c->substr(5, 2)) << *c;
  }
}

TEST(Theme, EdgeAndRuleWalks) {
  // The rule walk skips candidates within a spread of 7 of the edge.
  const Palette grey = Theme{"", "#777777", "#EEEEEE", ""}.Resolve();
  EXPECT_EQ(grey.Edge, "#E5E5E5");
  EXPECT_EQ(grey.Rule, "#DDDDDD");
  const Theme greyTheme{"", "#777777", "#EEEEEE", ""};
  EXPECT_EQ(greyTheme.ResolvePortal().Edge, "#E5E5E5");

  // Nothing between soft and accent reaches the contrast floor: both walks end at the accent.
  const Palette pale = Theme{"", "#f0f0f0", "#FFFFFF", ""}.Resolve();
  EXPECT_EQ(pale.Edge, "#F0F0F0");
  EXPECT_EQ(pale.Rule, "#F0F0F0");

  // A soft colour dark enough already: the first candidates win.
  const Palette dark = Theme{"", "#000000", "#808080", ""}.Resolve();
  EXPECT_EQ(dark.Edge, "#767676");  // t = 0.075
  EXPECT_EQ(dark.Rule, "#7E7E7E");  // t = 0.015, spread 8 from the edge
}

TEST(Theme, ArithmeticIsExact) {
  // Channels 42.5, 59.5 and 76.5: halves round away from zero (not to even, not down).
  EXPECT_EQ((Theme{"", "", "#05192D", ""}.Resolve().Decor0), "#2B3C4D");
  // The walk's t is accumulated by repeated addition of 0.01: computing t0 + k * 0.01 instead
  // lands on #CEF0B8 here.
  EXPECT_EQ((Theme{"", "#98F25B", "#EFEFEF", ""}.Resolve().Edge), "#CEF0B7");
}

TEST(Theme, RolesTableCoversThePalette) {
  const Palette p = DefaultTheme().Resolve();
  ASSERT_EQ(PaletteRoles().size(), 19u);
  EXPECT_EQ(PaletteRoles().front().Name, "Deep");
  EXPECT_EQ(PaletteRoles().front().CSSProperty, "--deep-blue");
  EXPECT_EQ(PaletteRoles().back().Name, "Green");
  EXPECT_EQ(p.*(PaletteRoles()[6].Field), "#D3E2FF");
  EXPECT_EQ(PaletteRoles()[6].Name, "Rule");
  // Every role reaches a distinct field.
  Palette marked;
  for (const PaletteRole& role : PaletteRoles()) {
    EXPECT_EQ(marked.*(role.Field), "") << role.Name;
    marked.*(role.Field) = role.Name;
  }
}

}  // namespace
}  // namespace nolt::vocab::theme
