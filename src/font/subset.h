// The TrueType subsetter: cuts a face down to the outlines that a set of characters needs while
// keeping every glyph index, so glyph indices and advance widths computed from the source face
// stay valid in the subset. Dropped glyphs stay in the font as empty outlines; the metrics and
// names are copied unchanged and the layout and hinting tables are left out.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "font/shape.h"
#include "util/error.h"

namespace nolt::font {

// A set of characters drawn in one face.
using CodePoints = std::set<char32_t>;

// One entry of a font's table directory.
struct SfntTable {
  std::string tag;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// One table of a font being written.
struct SfntOut {
  std::string tag;
  std::vector<uint8_t> data;
};

// The glyf and loca tables rebuilt with only the kept outlines.
struct CompactGlyf {
  std::vector<uint8_t> glyf;
  std::vector<uint8_t> loca;
  uint16_t indexToLocFormat = 0;  // 0 for 16-bit (halved) offsets, 1 for 32-bit ones
};

// The subset of `face` for `characters`, glyph indices unchanged; `cmap` is the face's
// character map as parseShaper reads it. Fails with a "subset: " error when the face lacks
// head, maxp, glyf or loca or is damaged; the caller then embeds the whole face. Characters above
// U+FFFF are left out of the new character map.
[[nodiscard]] Result<std::vector<uint8_t>> subsetFace(std::span<const uint8_t> face,
                                                      const CharMap& cmap,
                                                      const CodePoints& characters);

// The table directory by tag. Fails when the font is shorter than its header, a record does
// not fit, or a table runs past the end of the data.
[[nodiscard]] Result<std::map<std::string, SfntTable>> readTableDir(std::span<const uint8_t> data);

// The glyphCount + 1 glyph offsets relative to glyf (format 1: 32-bit; else 16-bit doubled).
// Fails when the table is too short to hold them.
[[nodiscard]] Result<std::vector<uint32_t>> readLoca(std::span<const uint8_t> data,
                                                     const SfntTable& loca, int format,
                                                     uint32_t glyphCount);

// The component glyphs of the composite outline at [start, end) of data; empty for a simple,
// short or out-of-range outline.
std::vector<uint16_t> compositeComponents(std::span<const uint8_t> data, std::size_t start,
                                          std::size_t end);

// New glyf and loca holding the kept outlines (each starting on an even offset) at their
// original glyph indices; the short loca form is chosen when it can hold the offsets.
CompactGlyf compactGlyf(std::span<const uint8_t> data, std::size_t glyfOffset,
                        const std::vector<uint32_t>& offsets, const std::vector<bool>& kept);

// A cmap table with one format-4 (3, 1) subtable mapping each character of the basic plane to
// its kept glyph; characters above U+FFFF are left out. Fails when the map would not fit.
[[nodiscard]] Result<std::vector<uint8_t>> buildCmap(const CharMap& cmap,
                                                     const CodePoints& characters,
                                                     const std::vector<bool>& kept);

// The font file holding `tables` sorted by tag, each 4-byte aligned with its checksum. Fails
// when there are no tables.
[[nodiscard]] Result<std::vector<uint8_t>> encodeSfnt(std::vector<SfntOut> tables);

// Sets head.checkSumAdjustment so the whole font sums to 0xB1B0AFBA. Fails when the font has
// no head record or its head table lies outside the font.
[[nodiscard]] Status applyCheckSumAdjustment(std::vector<uint8_t>& font);

// The sum of the big-endian 32-bit words of data, the last partial word padded with zeros.
uint32_t tableChecksum(std::span<const uint8_t> data);

}  // namespace nolt::font
