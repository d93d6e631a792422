/*
 * Checks that a face cut down for embedding keeps its glyph numbering, that an empty character set
 * gives the face back unchanged, and that bytes which are no font are refused.
 */
#include "font/embed.h"

#include <gtest/gtest.h>

#include "testing.h"

namespace nolt::font {
namespace {

std::vector<uint8_t> readFace(const char* name) {
  std::string bytes = testing::readFileOrEmpty(testing::sourceDir() / "assets" / "fonts" / name);
  return {bytes.begin(), bytes.end()};
}

TEST(Embeddable, SubsetKeepsGlyphIndicesAndEmptySetsEmbedTheWholeFace) {
  const std::vector<uint8_t> face = readFace("inter-medium.ttf");
  ASSERT_FALSE(face.empty());
  const Shaper shaper = parseShaper(face);

  auto onlyA = embeddable(face, shaper, {U'A'});
  ASSERT_OK(onlyA);
  EXPECT_LT(onlyA->bytes.size(), face.size() / 4);
  // Glyph numbers taken from the full face's shaper must stay good in the subset.
  EXPECT_EQ(onlyA->font.glyphIndex(U'A'), shaper.cmap.at(U'A'));

  // A character beyond the basic plane, which the face lacks anyway, costs the subset nothing.
  auto withEmoji = embeddable(face, shaper, {U'A', U'\U0001F600'});
  ASSERT_OK(withEmoji);
  EXPECT_EQ(withEmoji->bytes, onlyA->bytes);

  auto whole = embeddable(face, shaper, {});
  ASSERT_OK(whole);
  EXPECT_EQ(whole->bytes, face);

  // parseShaper has no way to report an error here, so embeddable has to refuse the bytes.
  const std::vector<uint8_t> junk(100, 0x41);
  EXPECT_FALSE(embeddable(junk, parseShaper(junk), {U'A'}).has_value());
}

}  // namespace
}  // namespace nolt::font
