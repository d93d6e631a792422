// Subsets arbitrary bytes as a face, in both forms: a damaged font must fail with an error or give
// a font whose directory reads back and whose whole-font checksum is right.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>

#include "font/compact.h"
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
  // The compact form as well, with glyphs taken from the face's own map and beyond it.
  std::set<uint16_t> glyphs{1, 3, 0xFFFE};
  std::map<char32_t, uint16_t> nominal;
  for (char32_t c : chars) {
    auto it = shaper.cmap.find(c);
    if (it == shaper.cmap.end()) continue;
    glyphs.insert(it->second);
    nominal.emplace(c, it->second);
  }
  if (auto compact = nolt::font::compactSubset(face, glyphs, nominal)) {
    if (nolt::font::tableChecksum(compact->bytes) != 0xB1B0AFBA) __builtin_trap();
    if (!nolt::font::readTableDir(compact->bytes)) __builtin_trap();
    for (auto [from, to] : compact->glyphs)
      if (to >= compact->glyphs.size()) __builtin_trap();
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
