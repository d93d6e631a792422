// Choosing what to embed for one face: a subset cut to the characters a document draws, or the
// whole face when a subset cannot be made.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "font/shape.h"
#include "font/subset.h"
#include "pdf/truetype.h"
#include "util/error.h"

namespace nolt::font {

struct EmbeddableFace {
  pdf::TrueTypeFont font;      // parsed by the PDF-writing layer
  std::vector<uint8_t> bytes;  // what goes into the file
};

// The face cut down to `characters`, or the whole face when the set is empty or the subset
// cannot be made or read back; a document is never lost for want of a subset. Fails only when
// the PDF-writing layer cannot read the whole face itself.
[[nodiscard]] Result<EmbeddableFace> embeddable(std::span<const uint8_t> face, const Shaper& shaper,
                                                const CodePoints& characters);

}  // namespace nolt::font
