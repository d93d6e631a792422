// Mutated PDFs through the object-access functions and the passes built on them, one at a
// time and all at once: no crash, and every body handed back lies inside the input bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "post/batch.h"
#include "post/clips.h"
#include "post/gradient.h"
#include "post/pdfobject.h"
#include "post/widths.h"

namespace {

using namespace nolt::post;

// An empty view passes at once, since it may hold no pointer into the input at all. Any other part
// must start and end within `whole`; a miss traps, which the fuzzer reports as a crash.
void mustLieInside(std::string_view part, std::string_view whole) {
  if (part.empty()) return;
  if (part.data() < whole.data() || part.data() + part.size() > whole.data() + whole.size()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view pdf(reinterpret_cast<const char*>(data), size);
  auto offsets = parseXrefOffsets(pdf);
  if (!offsets) return 0;
  for (const auto& [num, offset] : *offsets) {
    auto body = objectBody(pdf, offset);
    if (!body) continue;
    mustLieInside(*body, pdf);
    (void)decodeStream(*body);
  }
  auto pages = pageObjectNumbers(pdf, *offsets);
  // Three pages at most are tried for one input, which bounds the work when a mutated file lists
  // many.
  for (int i = 0; i < static_cast<int>(pages.size()) && i < 3; i++) {
    (void)resourceObject(pdf, *offsets, i);
    auto content = pageContentObject(pdf, *offsets, i);
    if (!content) continue;
    auto it = offsets->find(*content);
    // The content number can name an object the table does not map. Offset 0 then stands in, and
    // objectBody refuses it as out of range.
    auto body = objectBody(pdf, it == offsets->end() ? 0 : it->second);
    if (!body) continue;
    auto decoded = decodeStream(*body);
    if (!decoded) continue;
    (void)rebuildPDF(pdf, *offsets, *content, *decoded, 1 + offsets->rbegin()->first, {}, i);
  }
  const Rgb grad{0xFE, 0xFD, 0xFC}, clip{0x01, 0x02, 0x03};
  ClippedFill fill{roundedOutline(0, 0, 10, 10, 2, 2, 2, 2, 100), "#102030", 0, 0, 10, 10, 100};
  ClippedFill fills[] = {fill, fill};
  auto clipped = injectClippedFills(pdf, fills, 0, clip);
  std::vector<Gradient> grads{{"#000000", "#FFFFFF", 0, 0, 10, 10, 100, 0, 0}};
  // A pass that failed hands on its own input, so a refusal by one does not keep the next from
  // running.
  auto shaded = injectGradients(clipped ? std::string_view(*clipped) : pdf, grads, 0, grad);
  // Two pages of clips against three of gradients, one of them empty, so the per-page lists differ
  // in length.
  const std::vector<ClippedFill> clipsPerPage[] = {{fill, fill}, {fill}};
  std::vector<Gradient> gradientsPerPage[] = {grads, {}, grads};
  (void)injectAll(pdf, clipsPerPage, gradientsPerPage, clip, grad);
  // Glyph 2 is left out, so lookups can also meet a gap in the table.
  AdvanceTables tables{{"inter", {{0, 500.5}, {1, 250.25}, {3, 280.27344}, {36, 686.5}}}};
  (void)fixGlyphWidths(shaded ? std::string_view(*shaded) : pdf, tables);
  return 0;
}
