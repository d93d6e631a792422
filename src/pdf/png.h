// PNG input for images: any PNG decoded to 8-bit RGB, with its transparency split out as a
// grey mask (the form a PDF image with a soft mask takes).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "util/error.h"

namespace nolt::pdf {

struct DecodedImage {
  uint32_t width = 0, height = 0;
  std::string rgb;    // width × height × 3 bytes, rows top to bottom
  std::string alpha;  // width × height bytes, or empty when the image is opaque
};

// Decodes `png` (palette, grey, 16-bit and interlaced images included). Fails with
// "png: <libpng's message>" on data that does not decode and with "png: image %dx%d is too
// large" above 2^26 pixels.
[[nodiscard]] Result<DecodedImage> DecodePng(std::span<const uint8_t> png);

}  // namespace nolt::pdf
