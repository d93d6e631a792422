// Mutated bytes through the PNG decoder that reads a company logo: no crash, no read outside the
// input, and a decoded image always holds exactly the bytes its size says.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  auto image = nolt::pdf::DecodePng(std::span<const uint8_t>(data, size));
  if (!image) return 0;
  const uint64_t pixels = uint64_t{image->width} * image->height;
  if (image->rgb.size() != pixels * 3) __builtin_trap();
  if (!image->alpha.empty() && image->alpha.size() != pixels) __builtin_trap();
  return 0;
}
