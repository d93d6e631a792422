// Recognising a fill drawn in a sentinel colour in a decoded content stream.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "pdfengine/post/records.h"

namespace nolt::post {

// The last three white-space separated fields of `text` read as decimal numbers; nullopt when
// there are fewer than three or one of them is no number.
std::optional<std::array<double, 3>> lastThreeFloats(std::string_view text);

// The position just past the " rg" operator and its line end of the first fill colour at or
// after `start` whose three operands are each within 0.0005 of the sentinel's channels ÷ 255;
// nullopt when there is none.
std::optional<std::size_t> sentinelFillEnd(std::string_view content, std::size_t start,
                                           Rgb sentinel);

}  // namespace nolt::post
