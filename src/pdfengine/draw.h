// Playing a page's primitives through the PDF writer. Effects the writer cannot express are
// drawn as plain fills in a reserved sentinel colour and recorded, in drawing order, for the
// post-processing passes to find and replace: gradients, and fills clipped to a rounded outline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "font/chain.h"
#include "font/fallback.h"
#include "pdf/writer.h"
#include "pdfengine/engine.h"
#include "pdfengine/page.h"
#include "post/records.h"
#include "util/error.h"

namespace nolt::pdfengine {

// By fallback face: a source glyph's number in the document's subset of that face.
using Renumbering = std::array<std::unordered_map<uint16_t, uint16_t>, font::kFallbackCount>;

// The runs of one page that Inter alone does not draw, laid out by the pipeline (by the run's
// index on the page), and the glyph numbers of the fallback faces embedded.
struct LaidPage {
  const std::unordered_map<std::size_t, font::LaidLine>* lines = nullptr;
  const Renumbering* renumber = nullptr;
};

// The page's gradient records in drawing order. Fails with the first primitive's error.
[[nodiscard]] Result<std::vector<post::Gradient>> drawPage(const Engine& e, pdf::Writer& w,
                                                           const Page& page, post::Rgb gradSent,
                                                           post::Rgb clipSent, LaidPage laid = {});

// Exactly one sentinel fill per gradient box and per clipped box that has a fill. Fails with
// "rounded box: ..." or "rect: ...".
[[nodiscard]] Result<std::optional<post::Gradient>> drawBox(pdf::Writer& w, const Box& box,
                                                            post::Rgb gradSent, post::Rgb clipSent);

// Fails with the writer's error; "glyph %q: ..." for a tracked run. A run laid out across
// faces (`laid`) is drawn run by run in visual order, its fallback glyphs renumbered; it fails
// with "glyph %d is not in the subset" should the pipeline not have collected one.
[[nodiscard]] Status drawRun(const Engine& e, pdf::Writer& w, const Run& run,
                             const font::LaidLine* laid = nullptr,
                             const Renumbering* renumber = nullptr);

// A picture whose header gives no size is skipped. Fails with the writer's image error.
[[nodiscard]] Status drawPicture(pdf::Writer& w, const Picture& picture);

// The pixel size from a PNG header; (0, 0) when the bytes are no PNG.
std::pair<uint32_t, uint32_t> pngSize(std::span<const uint8_t> bytes);

// The writer family of a face choice: "interi", "interb" or "inter".
std::string_view familyFor(bool bold, bool italic);

}  // namespace nolt::pdfengine
