// The render pipeline's own steps (Engine::Render runs them): which characters each face must
// hold, and the clipped fills each page hands to post-processing.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "font/chain.h"
#include "font/fallback.h"
#include "font/subset.h"
#include "pdfengine/engine.h"
#include "pdfengine/page.h"
#include "post/records.h"

namespace nolt::pdfengine {

struct GlyphSets {
  font::CodePoints regular, bold, italic;
  // By fallback face: the glyphs drawn, and the characters drawn with their nominal glyphs.
  std::array<std::set<uint16_t>, font::kFallbackCount> fallbackGlyphs;
  std::array<std::map<char32_t, uint16_t>, font::kFallbackCount> fallbackNominal;

  // The set of the face a run with these flags is drawn in (italic wins over bold).
  font::CodePoints& forStyle(bool bold, bool italic);
};

// The runs that Inter alone does not draw, laid out once before the faces are embedded (the
// fallback faces' subsets renumber their glyphs), by page and then by the run's index on it.
using LaidRuns = std::vector<std::unordered_map<std::size_t, font::LaidLine>>;

// Every code point of every run that Inter draws alone, by face, and the glyphs of the others,
// which are laid out into `laid`; bytes that are no valid UTF-8 count as U+FFFD.
GlyphSets collectRunes(const Engine& e, const std::vector<Page>& pages, LaidRuns& laid);

// One record per clipped box with a fill, in drawing order.
std::vector<post::ClippedFill> collectClips(const Page& page);

}  // namespace nolt::pdfengine
