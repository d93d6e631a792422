// Text in one style across the faces that draw it: the Inter face for every character it has,
// then the fallback faces glyph by glyph. Text that Inter draws alone goes straight to its shaper,
// so Latin text measures and draws exactly as it always has; other text is cut into runs of one
// face, the fallback runs shaped by HarfBuzz, and for drawing put in visual order line by line
// by the bidirectional algorithm.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font/fallback.h"
#include "font/shape.h"

namespace nolt::font {

// What a character no face has is drawn as: Inter's hollow box, never the missing glyph.
inline constexpr char32_t kReplacementBox = U'\u25A1';

// One glyph placed on a line, in points from the line's start; `rise` lifts it (marks).
struct LaidGlyph {
  uint16_t gid = 0;  // in the source face
  double x = 0, rise = 0;
  std::string text;  // the characters it stands for; empty for the later glyphs of a cluster
};

// A piece of a line drawn in one face, glyphs in visual order.
struct LaidRun {
  std::optional<Fallback> face;  // none: the chain's Inter face
  uint32_t logicalStart = 0;     // the index of its first character in the text
  std::vector<LaidGlyph> glyphs;
  // The characters shaped: for an Inter run as given to its shaper (the code points a subset of
  // Inter must keep), for a fallback run in logical order (for the subset's character map).
  std::u32string shaped;
};

// One line: its runs placed in visual order but listed in logical order, each run's glyphs in
// visual order. Readers (pdftotext, pdf.js, a viewer's copy and paste) turn each run's text
// around when it reads right to left and take the runs in the order they are drawn, so this is
// the order in which the line copies out in logical order. For the same reason the characters
// of a right-to-left ligature are given last first.
struct LaidLine {
  std::vector<LaidRun> runs;
  double width = 0;
};

class FaceChain {
 public:
  FaceChain() = default;
  FaceChain(const Shaper* primary, const Fallbacks* fallbacks, bool bold)
      : primary_(primary), fallbacks_(fallbacks), bold_(bold) {}

  const Shaper& primary() const { return *primary_; }

  // The clusters of `text` in logical order with their own faces' advances (what measuring,
  // wrapping and breaking need); the Inter shaper's own result when Inter draws all of it.
  std::vector<GlyphRun> Shape(std::string_view text, double sizePt) const;
  // dx + advance of the last cluster of Shape; 0 for empty text.
  double ShapeWidth(std::string_view text, double sizePt) const;

  // Whether Inter alone draws `text` (control characters count as the spaces they become).
  bool PrimaryOnly(std::string_view text) const;
  // Whether some face of the chain has `c`, loading fallback faces as needed.
  bool Draws(char32_t c) const;

  // `text` as one line in visual order, `tracking` points after every cluster.
  LaidLine Lay(std::string_view text, double sizePt, double tracking) const;

 private:
  struct Char {
    char32_t source;   // as written (U+FFFD for a byte that is not UTF-8)
    char32_t c;        // as shaped: a control becomes a space, a character no face has the box
    std::string text;  // what it stands for in the text layer
    int face;          // -1: Inter; otherwise a Fallback value
  };
  std::vector<Char> classify(std::string_view text) const;

  const Shaper* primary_ = nullptr;
  const Fallbacks* fallbacks_ = nullptr;
  bool bold_ = false;
};

}  // namespace nolt::font
