/*
 * Derives two palettes from four stored brand colours. Resolve and ResolvePortal first swap
 * malformed inputs for defaults; the helpers that split a colour into channels count on that and
 * do not check again. Roles then come from linear mixes in RGB, from tones that keep Deep's hue in
 * HSL, or from a stepwise search for enough contrast. Intermediate colours travel as "#RRGGBB"
 * text, so one derived role can feed another.
 */
#include "vocab/theme.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace nolt::vocab::theme {
namespace {

constexpr std::string_view kPaper = "#FFFFFF";
constexpr std::string_view kGreen = "#228B22";

// Contrast a border needs against the paper to stay visible.
constexpr double contrastFloor = 1.25;
// Smallest channel spread that keeps the table rules apart from the card edges.
constexpr int ruleSeparation = 8;

struct RGB {
  int r = 0, g = 0, b = 0;
};

struct HSL {
  double h = 0, s = 0, l = 0;
};

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The size is tested first, so s[0] and begin() + 1 are not touched on short text. "#1a1a1a"
// passes; "#FFF" fails.
bool isHexColor(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return hexVal(c) >= 0; });
}

std::string fallback(const std::string& value, std::string_view def) {
  return isHexColor(value) ? value : std::string(def);
}

int hexByte(char hi, char lo) {
  return hexVal(hi) * 16 + hexVal(lo);
}

// `c` must be a validated colour.
RGB channels(std::string_view c) {
  return {hexByte(c[1], c[2]), hexByte(c[3], c[4]), hexByte(c[5], c[6])};
}

// Zero padding keeps the text at seven characters, so channels can read it back: 10 becomes "0A".
std::string formatHex(RGB c) {
  return fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b);
}

// Rounds halves away from zero and keeps the result a byte.
int roundChannel(double v) {
  return std::clamp(static_cast<int>(std::round(v)), 0, 255);
}

// t = 0 gives `a` and t = 1 gives `b`. "#D6E4FF" at 0.82 towards white: red 214 + 41 * 0.82 =
// 247.62, rounded to 248; green 228 + 27 * 0.82 = 250.14, rounded to 250; blue stays 255; the
// result is "#F8FAFF".
std::string mix(std::string_view a, std::string_view b, double t) {
  const RGB x = channels(a);
  const RGB y = channels(b);
  const auto lerp = [t](int p, int q) {
    return roundChannel(static_cast<double>(p) + static_cast<double>(q - p) * t);
  };
  return formatHex({lerp(x.r, y.r), lerp(x.g, y.g), lerp(x.b, y.b)});
}

HSL rgbToHSL(RGB c) {
  const double r = c.r / 255.0;
  const double g = c.g / 255.0;
  const double b = c.b / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  HSL out;
  out.l = (max + min) / 2;
  // A grey has no hue and d would be 0, so it leaves with h and s at 0, ahead of the divisions.
  if (max == min) return out;
  const double d = max - min;
  out.s = out.l > 0.5 ? d / (2 - max - min) : d / (max + min);
  if (max == r) {
    out.h = 60 * ((g - b) / d);
    // (255, 0, 128) gives about -30.1 degrees, which becomes 329.9. Left negative, it would fall
    // into hslToRGB's first branch, h < 60.
    if (g < b) out.h += 360;
  } else if (max == g) {
    out.h = 60 * ((b - r) / d + 2);
  } else {
    out.h = 60 * ((r - g) / d + 4);
  }
  return out;
}

// c is the spread between the largest and smallest channel, x places the middle one, and m lifts
// all three to the wanted lightness. Hue 240 with s = 1 and l = 0.5 gives c = 1, x = 0, m = 0 and
// so (0, 0, 255).
RGB hslToRGB(double h, double s, double l) {
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  const double x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1));
  const double m = l - c / 2;
  double r, g, b;
  if (h < 60) {
    r = c, g = x, b = 0;
  } else if (h < 120) {
    r = x, g = c, b = 0;
  } else if (h < 180) {
    r = 0, g = c, b = x;
  } else if (h < 240) {
    r = 0, g = x, b = c;
  } else if (h < 300) {
    r = x, g = 0, b = c;
  } else {
    r = c, g = 0, b = x;
  }
  return {roundChannel((r + m) * 255), roundChannel((g + m) * 255), roundChannel((b + m) * 255)};
}

// A tone of `base`'s hue at saturation `s` and lightness `l`; a nearly grey base scales the
// saturation down with its own, so a grey brand colour gives grey tones.
std::string hslTone(std::string_view base, double s, double l) {
  const HSL hsl = rgbToHSL(channels(base));
  double sat = s;
  // The factor reaches 1 at 0.15, so the two cases meet without a jump; a base at 0.075 turns a
  // requested 0.3 into 0.15. A pure grey gets 0, which hides the placeholder hue 0 that would
  // otherwise show as red.
  if (hsl.s < 0.15) sat = s * hsl.s / 0.15;
  return formatHex(hslToRGB(hsl.h, sat, l));
}

double relativeLuminance(RGB c) {
  const auto linear = [](int channel) {
    const double v = channel / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Runs from 1 for white to 21 for black, which is 1.05 / 0.05.
double contrastAgainstPaper(std::string_view c) {
  const double a = relativeLuminance(channels(c));
  const double paper = relativeLuminance(channels(kPaper));
  const double lighter = std::max(a, paper);
  const double darker = std::min(a, paper);
  return (lighter + 0.05) / (darker + 0.05);
}

int channelDiff(int a, int b) {
  return std::abs(a - b);
}

int channelSpread(std::string_view a, std::string_view b) {
  const RGB x = channels(a);
  const RGB y = channels(b);
  return std::max({channelDiff(x.r, y.r), channelDiff(x.g, y.g), channelDiff(x.b, y.b)});
}

// The first mix from soft towards accent, walking t up by 0.01 from t0, that stands out from
// the paper (and from `avoid` when given); the mix at t = 1 (the accent, upper-cased like every
// derived role) when none does. t is accumulated by repeated addition so that the walk visits
// exactly the same values everywhere.
std::string walkFloor(std::string_view soft, std::string_view accent, const std::string* avoid,
                      double t0) {
  for (double t = t0; t < 1; t += 0.01) {
    std::string candidate = mix(soft, accent, t);
    if (contrastAgainstPaper(candidate) < contrastFloor) continue;
    if (avoid && channelSpread(candidate, *avoid) < ruleSeparation) continue;
    return candidate;
  }
  return mix(soft, accent, 1);
}

std::string mixFloor(std::string_view soft, std::string_view accent, double t0) {
  return walkFloor(soft, accent, nullptr, t0);
}

std::string mixFloorSeparate(std::string_view soft, std::string_view accent,
                             const std::string& avoid, double t0) {
  return walkFloor(soft, accent, &avoid, t0);
}

std::string formatRGBA(RGB c, double a) {
  return fmt::format("rgba({}, {}, {}, {:.2f})", c.r, c.g, c.b, a);
}

Theme validated(const Theme& in) {
  const Theme def = DefaultTheme();
  return {fallback(in.Deep, def.Deep), fallback(in.Accent, def.Accent), fallback(in.Soft, def.Soft),
          fallback(in.Ink, def.Ink)};
}

// The field pointers let a caller loop over the roles and read each from any Palette. The array
// size is fixed: a new role needs the count raised, and a count above the entries would leave a
// null field pointer at the end.
constexpr std::array<PaletteRole, 19> kRoles = {{
    {"Deep", "--deep-blue", &Palette::Deep},
    {"Accent", "--accent-blue", &Palette::Accent},
    {"Soft", "--soft-blue", &Palette::Soft},
    {"Ink", "--ink", &Palette::Ink},
    {"Surface", "--surface", &Palette::Surface},
    {"Edge", "--edge", &Palette::Edge},
    {"Rule", "--rule", &Palette::Rule},
    {"Secondary", "--secondary", &Palette::Secondary},
    {"Emphasis", "--emphasis", &Palette::Emphasis},
    {"SubInk", "--sub-ink", &Palette::SubInk},
    {"SubNo", "--sub-no", &Palette::SubNo},
    {"Muted", "--muted", &Palette::Muted},
    {"Rail", "--rail", &Palette::Rail},
    {"Decor0", "--decor-0", &Palette::Decor0},
    {"Decor1", "--decor-1", &Palette::Decor1},
    {"Page0", "--page-0", &Palette::Page0},
    {"Page1", "--page-1", &Palette::Page1},
    {"Paper", "--paper", &Palette::Paper},
    {"Green", "--green", &Palette::Green},
}};

}  // namespace

Theme DefaultTheme() {
  return {"#1A237E", "#284AF3", "#D6E4FF", "#1a1a1a"};
}

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const PaletteRole> PaletteRoles() {
  return kRoles;
}

Palette Theme::Resolve() const {
  const Theme in = validated(*this);
  Palette p;
  p.Deep = in.Deep;
  p.Accent = in.Accent;
  p.Soft = in.Soft;
  p.Ink = in.Ink;
  p.Emphasis = hslTone(in.Deep, 0.3, 0.245);
  p.Edge = mixFloor(in.Soft, in.Accent, 0.075);
  p.Surface = mix(in.Soft, kPaper, 0.82);
  // Needs p.Edge, so Edge is set first. With the default theme Edge is "#C9D8FE" and the walk's
  // first candidate, at t = 0.015, is "#D3E2FF": 10 apart in red and green, enough for
  // ruleSeparation, so it is taken at once.
  p.Rule = mixFloorSeparate(in.Soft, in.Accent, p.Edge, 0.015);
  p.Secondary = hslTone(in.Deep, 0.26, 0.315);
  p.SubInk = hslTone(in.Deep, 0.18, 0.37);
  p.SubNo = hslTone(in.Deep, 0.12, 0.42);
  p.Muted = hslTone(in.Deep, 0.18, 0.625);
  // Mixes towards the derived Emphasis, which must already be set.
  p.Rail = mix(in.Soft, p.Emphasis, 0.17);
  p.Decor0 = mix(in.Soft, kPaper, 0.15);
  p.Decor1 = mix(in.Soft, in.Accent, 0.065);
  p.Page0 = mix(in.Soft, kPaper, 0.72);
  p.Page1 = mix(in.Soft, kPaper, 0.47);
  p.Paper = kPaper;
  p.Green = kGreen;
  return p;
}

// Edge, Secondary, Page0 and Page1 repeat the numbers used in Resolve; a change on one side alone
// makes the portal and the document differ.
PortalPalette Theme::ResolvePortal() const {
  const Theme in = validated(*this);
  PortalPalette p;
  p.Deep = in.Deep;
  p.Accent = in.Accent;
  p.Ink = in.Ink;
  p.Edge = mixFloor(in.Soft, in.Accent, 0.075);
  p.Secondary = hslTone(in.Deep, 0.26, 0.315);
  p.Page0 = mix(in.Soft, kPaper, 0.72);
  p.Page1 = mix(in.Soft, kPaper, 0.47);
  p.Section = mix(in.Soft, kPaper, 0.55);
  p.Paper = kPaper;
  p.FieldRule = mix(in.Soft, kPaper, 0.4);
  p.Label = hslTone(in.Deep, 0.15, 0.56);
  p.Strong = hslTone(in.Deep, 0.31, 0.235);
  p.Focus = formatRGBA(channels(in.Accent), 0.28);
  p.Shadow = formatRGBA(channels(in.Deep), 0.08);
  return p;
}

}  // namespace nolt::vocab::theme
