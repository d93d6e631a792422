// Shapes text with a shaper read from arbitrary bytes: nothing may read outside the input, and
// the measured width must always be where Shape puts the end of the last glyph.
#include <cstddef>
#include <cstdint>
#include <span>

#include "font/shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  nolt::font::Shaper shaper = nolt::font::parseShaper(std::span(data, size));
  for (const char* text :
       {"AVATAR ffi fl Tokyo \xE2\x80\x93 Rp 5.153.341\xE2\x80\xA6", "\xF0\x9F\x98\x80\xFF ff"}) {
    auto runs = shaper.Shape(text, 9.5);
    double width = shaper.ShapeWidth(text, 9.5);
    double expected = runs.empty() ? 0 : runs.back().dx + runs.back().advance;
    if (width != expected) __builtin_trap();
  }
  (void)shaper.advanceTable();
  return 0;
}
