// The compact subset of a large face: only the glyphs a document draws (plus glyph 0), renumbered
// from 0 in their source order, with the metrics cut to them; the names and OS/2 are copied. The
// fallback faces are embedded this way; the CJK face's 49 000 metrics alone would otherwise cost
// every document about 75 KB. Inter keeps the subset form that leaves glyph indices unchanged
// (subset.h).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "util/error.h"

namespace nolt::font {

struct CompactSubset {
  std::vector<uint8_t> bytes;                     // the TrueType file to embed
  std::unordered_map<uint16_t, uint16_t> glyphs;  // source glyph index to its index here
};

// The subset of `face` holding glyph 0, `glyphs` and the components of composite ones. Glyph
// instructions are dropped with the hinting tables they call. `nominal` (character to source
// glyph) becomes the new character map for the glyphs kept; shaped forms need no entry. Fails with
// a "subset: " error when the face lacks a required table (head, hhea, hmtx, maxp, glyf, loca) or
// is damaged.
[[nodiscard]] Result<CompactSubset> compactSubset(std::span<const uint8_t> face,
                                                  const std::set<uint16_t>& glyphs,
                                                  const std::map<char32_t, uint16_t>& nominal);

}  // namespace nolt::font
