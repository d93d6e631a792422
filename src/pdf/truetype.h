// The TrueType reader of the PDF-writing layer: the tables a PDF font needs (metrics for the
// font descriptor, advance widths, the character map and the names), read from a whole face.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/error.h"

namespace nolt::pdf {

// Code point to glyph index, read from a Unicode character map of format 4 or 12.
class CharMap {
 public:
  // The glyph of `cp`, or 0 (the missing glyph) when the map has none.
  uint16_t glyph(char32_t cp) const;

 private:
  friend struct CharMapParser;
  struct Group {  // format 12: first..last map to glyph, glyph + 1, ...
    uint32_t first, last, glyph;
  };
  struct Segment {  // format 4, as stored
    uint16_t start, end, delta, rangeOffset;
  };
  std::vector<Group> groups_;
  std::vector<Segment> segments_;
  // Format 4 idRangeOffset words followed by the glyph index array, so that a segment's
  // rangeOffset indexes it from the segment's own idRangeOffset slot.
  std::vector<uint16_t> words_;
  uint32_t limit_ = 0;  // glyph count of the face; indices at or above it read as 0
};

struct Os2Metrics {
  uint16_t version = 0;
  uint16_t weightClass = 400;
  uint16_t fsType = 0;
  uint16_t fsSelection = 0;
  int16_t typoAscender = 0, typoDescender = 0, typoLineGap = 0;
  uint16_t winAscent = 0, winDescent = 0;
  int16_t xHeight = 0, capHeight = 0;  // 0 below table version 2
};

struct TrueTypeFont {
  uint16_t unitsPerEm = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // head bounding box, font units
  uint16_t macStyle = 0;
  uint16_t numGlyphs = 0;
  int16_t ascender = 0, descender = 0, lineGap = 0;  // hhea
  std::vector<uint16_t> advances;                    // one per glyph, font units
  std::optional<Os2Metrics> os2;
  double italicAngle = 0;  // post; 0 without the table
  int16_t underlinePosition = 0, underlineThickness = 0;
  std::string familyName, fullName, postScriptName;  // name ids 1, 4, 6; empty when absent
  CharMap cmap;

  uint16_t glyphIndex(char32_t cp) const { return cmap.glyph(cp); }
  // Advance of `gid` in font units; 0 for an index outside the face.
  uint16_t advance(uint16_t gid) const { return gid < advances.size() ? advances[gid] : 0; }
  // Advance in thousandths of an em, unrounded.
  double advanceThousandths(uint16_t gid) const {
    return unitsPerEm ? advance(gid) * 1000.0 / unitsPerEm : 0;
  }
  // True when every glyph with an advance has the same one (the post table's own flag is not
  // trusted: subsetting rewrites it).
  bool monospaced() const;
};

// Parses a whole TrueType face (glyf outlines). Fails with a "truetype: ..." error when the
// bytes are no sfnt, the face has CFF outlines or is a collection, a required table (head,
// hhea, maxp, hmtx, cmap, loca, glyf) is missing or truncated, or no Unicode character map of
// format 4 or 12 is present. OS/2, post and name are optional.
[[nodiscard]] Result<TrueTypeFont> ParseTrueType(std::span<const uint8_t> bytes);

}  // namespace nolt::pdf
