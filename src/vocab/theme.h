// Brand colours and the palettes derived from them.
//
// A company stores four colours (Theme); everything the document paints comes from the nineteen
// roles of Palette, and the verification portal's page from PortalPalette. The derivations are
// deterministic to the bit: the same inputs give the same "#RRGGBB" texts on every build.
// Nothing fails: an input that is not "#" and six hexadecimal digits is replaced by its default.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace nolt::vocab::theme {

struct Palette;
struct PortalPalette;

// The four stored colours, each meant to be "#RRGGBB" (either letter case).
struct Theme {
  std::string Deep;
  std::string Accent;
  std::string Soft;
  std::string Ink;

  // The document palette. Deep, Accent, Soft and Ink are the validated inputs as given (letter
  // case kept); derived roles are "#" and upper-case hexadecimal.
  Palette Resolve() const;

  // The verification portal's palette.
  PortalPalette ResolvePortal() const;

  bool operator==(const Theme&) const = default;
};

// Deep "#1A237E", Accent "#284AF3", Soft "#D6E4FF", Ink "#1a1a1a": the fallbacks one by one.
Theme DefaultTheme();

// The document's colour roles, each a "#RRGGBB" text.
struct Palette {
  std::string Deep;       // title eyebrow, meta labels, table head, ribbon start
  std::string Accent;     // company name, card headings, ribbon end
  std::string Soft;       // terms card
  std::string Ink;        // body text
  std::string Surface;    // cards, meta, totals, even table rows
  std::string Edge;       // borders of page, cards and blocks
  std::string Rule;       // table grid and header rules
  std::string Secondary;  // company address, closing text, verification caption
  std::string Emphasis;   // meta values, subject value
  std::string SubInk;     // sub-row text
  std::string SubNo;      // sub-row numbers
  std::string Muted;      // verification code, pending-verification note
  std::string Rail;       // rail beside sub-row descriptions
  std::string Decor0;     // decorative gradient start
  std::string Decor1;     // decorative gradient end
  std::string Page0;      // page gradient middle stop
  std::string Page1;      // page gradient end stop
  std::string Paper;      // page, QR backing, text on deep backgrounds
  std::string Green;      // discount line

  bool operator==(const Palette&) const = default;
};

// One palette role: its name, the CSS custom property bound to it, and its field.
struct PaletteRole {
  std::string_view Name;         // "Deep", ..., "Green"
  std::string_view CSSProperty;  // "--deep-blue", ..., "--green"
  std::string Palette::*Field;
};

// The nineteen roles in their fixed order (Deep, Accent, Soft, Ink, Surface, ..., Green).
std::span<const PaletteRole> PaletteRoles();

// The portal page's colours; Focus and Shadow are CSS "rgba(R, G, B, A)" texts.
struct PortalPalette {
  std::string Deep;
  std::string Accent;
  std::string Ink;
  std::string Edge;
  std::string Secondary;
  std::string Page0;
  std::string Page1;
  std::string Section;
  std::string Paper;
  std::string FieldRule;
  std::string Label;
  std::string Strong;
  std::string Focus;
  std::string Shadow;

  bool operator==(const PortalPalette&) const = default;
};

}  // namespace nolt::vocab::theme
