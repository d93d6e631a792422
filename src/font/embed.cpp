/*
 * Parses the whole face first, so a usable fallback is in hand before subsetting starts. The
 * subset is parsed as well, so the font returned describes the bytes beside it, not the original
 * face.
 */
#include "font/embed.h"

namespace nolt::font {

Result<EmbeddableFace> embeddable(std::span<const uint8_t> face, const Shaper& shaper,
                                  const CodePoints& characters) {
  auto whole = pdf::ParseTrueType(face);
  if (!whole) return failure(whole.error());
  EmbeddableFace fallback{std::move(*whole), std::vector<uint8_t>(face.begin(), face.end())};
  if (characters.empty()) return fallback;
  auto subset = subsetFace(face, shaper.cmap, characters);
  if (!subset) return fallback;
  auto parsed = pdf::ParseTrueType(*subset);
  if (!parsed) return fallback;
  return EmbeddableFace{std::move(*parsed), std::move(*subset)};
}

}  // namespace nolt::font
