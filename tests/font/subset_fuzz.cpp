// Subsets arbitrary bytes as a face: a damaged font must fail with an error or give a font whose
// directory reads back and whose whole-font checksum is right.
#include <cstddef>
#include <cstdint>
#include <span>

#include "font/shape.h"
#include "font/subset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::span<const uint8_t> face(data, size);
  nolt::font::Shaper shaper = nolt::font::parseShaper(face);
  nolt::font::CodePoints chars;
  for (char32_t c :
       U"Penawaran Harga Jl. Raya Bekasi Km. 21 Rp 5.153.341 \u2026\u2013\u2022\u00c9") {
    chars.insert(c);
  }
  auto subset = nolt::font::subsetFace(face, shaper.cmap, chars);
  if (!subset) return 0;
  if (nolt::font::tableChecksum(*subset) != 0xB1B0AFBA) __builtin_trap();
  if (!nolt::font::readTableDir(*subset)) __builtin_trap();
  // The subset maps no character the source did not map, and to the same glyph.
  nolt::font::Shaper reread = nolt::font::parseShaper(*subset);
  for (auto [cp, gid] : reread.cmap) {
    auto it = shaper.cmap.find(cp);
    if (it == shaper.cmap.end() || it->second != gid) __builtin_trap();
  }
  return 0;
}
