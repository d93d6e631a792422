// The text shaper: maps characters to glyphs through a face's format-4 character maps, takes
// advance widths from hmtx, and applies the kerning pairs and ligatures it finds in the face's
// GPOS "kern" and GSUB "liga" features. The engine measures and places all text with it so that
// what layout measures is exactly what drawing places.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nolt::font {

// Code point to glyph index. Code points above U+FFFF never appear.
using CharMap = std::unordered_map<char32_t, uint16_t>;

struct Ligature {
  std::vector<uint16_t> components;  // the glyphs that must follow the first glyph, in order
  uint16_t glyph = 0;                // the glyph that replaces the whole sequence
};

// One positioned glyph of a shaped string.
struct GlyphRun {
  std::string text;    // the characters this glyph stands for (several for a ligature)
  int gid = 0;         // glyph index
  double dx = 0;       // points from the start of the string to the glyph's origin
  double advance = 0;  // the glyph's own advance in points, without kerning
};

// Built once per face by parseShaper and read-only afterwards, so it may be shared freely.
struct Shaper {
  CharMap cmap;
  // Advance widths in font units of glyphs 0 .. hmtx.size()-1 (never more than numHMetrics).
  std::vector<uint16_t> hmtx;
  // Signed adjustment in font units keyed by pairKey(left, right); zero adjustments are absent.
  std::unordered_map<uint32_t, int32_t> kern;
  // Ligatures by first glyph, most components first.
  std::unordered_map<uint16_t, std::vector<Ligature>> ligatures;
  double upem = 0;  // 0 when the face has no usable head table; nothing shapes then
  int fallbackGID = 0;
  int numHMetrics = 0;

  static uint32_t pairKey(uint16_t left, uint16_t right) {
    return static_cast<uint32_t>(left) << 16 | right;
  }

  // The positioned glyphs of `text` at `sizePt`; empty when upem is 0 or the text is empty.
  // Invalid UTF-8 bytes shape as U+FFFD; characters the face lacks as fallbackGID.
  std::vector<GlyphRun> Shape(std::string_view text, double sizePt) const;

  // dx + advance of the last run of Shape (kerning included), 0 when Shape gives nothing.
  // Allocates nothing when the face has no ligatures. `missing`, when given, is set when some
  // character of the text is not in the face (it was measured as fallbackGID).
  double ShapeWidth(std::string_view text, double sizePt, bool* missing = nullptr) const;

  // Glyph index to advance in thousandths of an em for every glyph in hmtx; empty when upem is 0.
  std::unordered_map<int, double> advanceTable() const;

  // The glyph drawn for `c`: a control character (a tab kept in a note, say) is drawn as a space,
  // never as the missing-glyph box; other characters the face lacks map to fallbackGID.
  uint16_t glyphOf(char32_t c) const;

  // Advance in font units; glyphs past the last long metric share its width, others without
  // a metric advance by 0.
  uint16_t advance(uint32_t gid) const;
};

// C0 and C1 control characters and DEL, which no face draws.
constexpr bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// `text` with every control character replaced by a space: what the writer is handed, so that
// it draws the space the shaper measured.
std::string withoutControls(std::string_view text);

// Reads the shaper of a TrueType/OpenType face. It never fails: missing, short or damaged tables
// leave their part empty, and no read leaves `font`.
Shaper parseShaper(std::span<const uint8_t> font);

}  // namespace nolt::font
