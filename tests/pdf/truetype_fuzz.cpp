// Mutated font bytes through the TrueType reader and, when a face parses, through text and
// embedding: no crash, no read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/truetype.h"
#include "pdf/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::span<const uint8_t> bytes(data, size);
  auto face = nolt::pdf::ParseTrueType(bytes);
  if (!face) return 0;
  for (char32_t cp : {U'A', U'z', U' ', U'\u20AC', U'\U0001F600', char32_t{0}}) {
    (void)face->advance(face->glyphIndex(cp));
  }
  nolt::pdf::Writer w;
  if (!w.RegisterFace("f", *face, {bytes.begin(), bytes.end()})) return 0;
  if (!w.BeginPage(100, 100)) return 0;
  (void)w.Text("Az \u20AC", 1, 1, "f", 10, {});
  (void)w.EndPage();
  (void)w.Close();
  return 0;
}
