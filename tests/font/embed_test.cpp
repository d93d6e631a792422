/*
 * Checks embeddable from both sides: one letter must give a font under a quarter of the face,
 * while an empty character set gives the face back unchanged and bytes that are no font give an
 * error.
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

TEST(Embeddable, SubsetKeepsGlyphIndicesAndFallsBackToTheWholeFace) {
  const std::vector<uint8_t> face = readFace("inter-medium.ttf");
  ASSERT_FALSE(face.empty());
  const Shaper shaper = parseShaper(face);

  auto onlyA = embeddable(face, shaper, {U'A'});
  ASSERT_OK(onlyA);
  EXPECT_LT(onlyA->bytes.size(), face.size() / 4);
  EXPECT_EQ(onlyA->font.glyphIndex(U'A'), shaper.cmap.at(U'A'));

  // A character beyond the basic plane cannot be subset: the whole face goes in instead.
  for (const CodePoints& chars : {CodePoints{}, CodePoints{U'A', U'\U0001F600'}}) {
    auto whole = embeddable(face, shaper, chars);
    ASSERT_OK(whole);
    EXPECT_EQ(whole->bytes, face);
  }

  const std::vector<uint8_t> junk(100, 0x41);
  // Read as a table count, 0x4141 announces 16705 directory records of 16 bytes, far more than 100
  // bytes can hold.
  EXPECT_FALSE(embeddable(junk, parseShaper(junk), {U'A'}).has_value());
}

}  // namespace
}  // namespace nolt::font
