// Colour texts ("#RRGGBB") as the post-processing passes read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pdf/writer.h"

namespace nolt::post {

// The up to six characters after the first (expected to be "#") as hexadecimal digits of a
// 24-bit value, red in the top byte. A non-hex character counts as 0; a shorter text gives a
// smaller value ("#FFF" reads as red 0, green 15, blue 255).
uint32_t parseHex(std::string_view colour);

// The writer colour of a colour text, each channel ÷ 255; nullopt for an empty text.
std::optional<pdf::Color> colorOf(std::string_view colour);

}  // namespace nolt::post
