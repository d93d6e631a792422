// The render pipeline's own steps (Engine::Render runs them): which characters each face must
// hold, and the clipped fills each page hands to post-processing.
#pragma once

#include <vector>

#include "font/subset.h"
#include "pdfengine/page.h"
#include "post/records.h"

namespace nolt::pdfengine {

struct GlyphSets {
  font::CodePoints regular, bold, italic;

  // The set of the face a run with these flags is drawn in (italic wins over bold).
  font::CodePoints& forStyle(bool bold, bool italic);
};

// Every code point of every run, by face; bytes that are no valid UTF-8 count as U+FFFD.
GlyphSets collectRunes(const std::vector<Page>& pages);

// One record per clipped box with a fill, in drawing order.
std::vector<post::ClippedFill> collectClips(const Page& page);

}  // namespace nolt::pdfengine
