// Playing a page's primitives through the PDF writer. Effects the writer cannot express are
// drawn as plain fills in a reserved sentinel colour and recorded, in drawing order, for the
// post-processing passes to find and replace: gradients, and fills clipped to a rounded outline.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pdf/writer.h"
#include "pdfengine/engine.h"
#include "pdfengine/page.h"
#include "post/records.h"
#include "util/error.h"

namespace nolt::pdfengine {

// The page's gradient records in drawing order. Fails with the first primitive's error.
[[nodiscard]] Result<std::vector<post::Gradient>> drawPage(const Engine& e, pdf::Writer& w,
                                                           const Page& page, post::Rgb gradSent,
                                                           post::Rgb clipSent);

// Exactly one sentinel fill per gradient box and per clipped box that has a fill. Fails with
// "rounded box: ..." or "rect: ...".
[[nodiscard]] Result<std::optional<post::Gradient>> drawBox(pdf::Writer& w, const Box& box,
                                                            post::Rgb gradSent, post::Rgb clipSent);

// Fails with the writer's error; "glyph %q: ..." for a tracked run.
[[nodiscard]] Status drawRun(const Engine& e, pdf::Writer& w, const Run& run);

// A picture whose header gives no size is skipped. Fails with the writer's image error.
[[nodiscard]] Status drawPicture(pdf::Writer& w, const Picture& picture);

// The pixel size from a PNG header; (0, 0) when the bytes are no PNG.
std::pair<uint32_t, uint32_t> pngSize(std::span<const uint8_t> bytes);

// The writer family of a face choice: "interi", "interb" or "inter".
std::string_view familyFor(bool bold, bool italic);

}  // namespace nolt::pdfengine
