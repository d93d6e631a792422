/*
 * Checks ParseTrueType against the shipped Inter faces, then against copies damaged in memory. The
 * plain tests compare known metrics and cut a face short at several lengths. The FaceSurgery tests
 * find a table through the font's own directory, overwrite a few bytes and parse again, expecting
 * either the same glyphs by another route or one exact error message. The offsets used are those
 * of the TrueType format, whose numbers are big-endian.
 */
#include "pdf/truetype.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "testing.h"
#include "tools.h"

namespace nolt::pdf {
namespace {

using pdftest::readFace;

// Puts the most significant byte first: 00 01 00 00 reads as 65536. The caller must make sure that
// four bytes exist at `at`.
uint32_t get32(const std::vector<uint8_t>& b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}
// Overwrites two bytes in place, high byte first: 3000 is stored as 0B B8. The vector never grows,
// so later offsets stay valid.
void put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// Byte surgery on a real face, so each case differs from a good font by one fault.
class FaceSurgery : public ::testing::Test {
 public:
  // Each test gets its own fixture object and so an undamaged copy. It is public because the
  // damage lambdas reach it from outside the class.
  std::vector<uint8_t> face = readFace("inter-medium.ttf");

  // Returns the offset of the table's directory record, not of the table. The table count is at
  // byte 4, and 16-byte records follow the 12-byte header: tag, checksum, offset at +8, length at
  // +12. `tag` must have four characters.
  std::size_t recordOf(const char* tag) {
    uint16_t n = static_cast<uint16_t>((face[4] << 8) | face[5]);
    for (std::size_t i = 0; i < n; i++) {
      std::size_t rec = 12 + 16 * i;
      if (std::memcmp(&face[rec], tag, 4) == 0) return rec;
    }
    ADD_FAILURE() << "no table " << tag;
    return 0;
  }
  std::size_t tableOf(const char* tag) { return get32(face, recordOf(tag) + 8); }
  // Hides every full-range (format 12) map so the reader must fall back to format 4.
  void hideFormat12() {
    // The cmap header takes 4 bytes; each 8-byte record then holds a platform, an encoding and an
    // offset counted from the start of cmap, which is why `cmap` is added to it.
    std::size_t cmap = tableOf("cmap");
    uint16_t n = static_cast<uint16_t>((face[cmap + 2] << 8) | face[cmap + 3]);
    for (std::size_t i = 0; i < n; i++) {
      std::size_t rec = cmap + 4 + 8 * i;
      std::size_t sub = cmap + get32(face, rec + 4);
      // Changing the platform in the record is enough; the subtable itself stays intact.
      if (face[sub] == 0 && face[sub + 1] == 12) put16(face, rec, 2);  // ISO platform: ignored
    }
  }
};

TEST(TrueType, ReadsTheThreeInterFaces) {
  struct Case {
    const char* file;
    uint16_t glyphs;
    uint16_t advanceOfA;
    std::string postScript;
    double italicAngle;
  } cases[] = {
      {"inter-medium.ttf", 2926, 1452, "Inter-Medium", 0},
      {"inter-bold.ttf", 2926, 1529, "Inter-Bold", 0},
      {"inter-italic.ttf", 2890, 1452, "Inter-MediumItalic", -9.3988037109375},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = readFace(c.file);
    auto f = ParseTrueType(bytes);
    ASSERT_OK(f);
    EXPECT_EQ(f->unitsPerEm, 2048);
    EXPECT_EQ(f->numGlyphs, c.glyphs);
    // Expects one advance per glyph, although hmtx may store fewer and let the last one stand for
    // the rest.
    EXPECT_EQ(f->advances.size(), c.glyphs);
    EXPECT_EQ(f->glyphIndex(U'A'), 2);
    EXPECT_EQ(f->advance(2), c.advanceOfA);
    // PDF widths count thousandths of an em: 1452 of 2048 units is 708.984375.
    EXPECT_DOUBLE_EQ(f->advanceThousandths(2), c.advanceOfA * 1000.0 / 2048);
    EXPECT_EQ(f->glyphIndex(U'\uFB01'), 0);  // no fi ligature mapped
    EXPECT_EQ(f->glyphIndex(0x10FFFF), 0);
    EXPECT_EQ(f->postScriptName, c.postScript);
    // The font stores the angle in steps of 1/65536, which a double holds exactly.
    EXPECT_DOUBLE_EQ(f->italicAngle, c.italicAngle);
    ASSERT_TRUE(f->os2.has_value());
    EXPECT_EQ(f->os2->capHeight, 1490);
    EXPECT_EQ(f->os2->typoAscender, 1984);
    EXPECT_EQ(f->os2->typoDescender, -494);
    EXPECT_FALSE(f->monospaced());
  }
}

TEST_F(FaceSurgery, FormatFourAgreesWithFormatTwelveOverTheWholeBasicPlane) {
  // Has to be parsed before hideFormat12 alters the bytes, as it is the reference for the
  // comparison.
  auto full = ParseTrueType(face);
  ASSERT_OK(full);
  hideFormat12();
  auto bmp = ParseTrueType(face);
  ASSERT_OK(bmp);
  int mapped = 0;
  for (char32_t cp = 0; cp <= 0xFFFF; cp++) {
    ASSERT_EQ(bmp->glyphIndex(cp), full->glyphIndex(cp)) << "U+" << std::hex << uint32_t(cp);
    if (full->glyphIndex(cp) != 0) mapped++;
  }
  // Two maps that found nothing would also agree, so a minimum number of mapped characters is
  // required.
  EXPECT_GT(mapped, 2000);
  EXPECT_EQ(bmp->glyphIndex(U'\u20AC'), 1314);  // the euro sign
  // Format 4 has 16-bit character codes and cannot reach this one.
  EXPECT_EQ(bmp->glyphIndex(0x1F600), 0);       // beyond the basic plane
}

TEST_F(FaceSurgery, RefusesFacesItCannotEmbed) {
  // Each case makes one kind of damage and expects the whole message. The missing-table cases
  // change the last letter of a tag, so "glyf" is no longer found although its data remains.
  // Writing 0xFFFF to the upper half of a length makes it at least 4294901760 bytes. Cutting to 20
  // bytes leaves the header and half of the first record.
  struct Case {
    const char* name;
    std::function<void(FaceSurgery&)> damage;
    std::string message;
  } cases[] = {
      {"cff outlines",
       [](FaceSurgery& s) {
         // Together the two writes spell "OTTO", the signature of a font with CFF outlines.
         put16(s.face, 0, 0x4F54);
         put16(s.face, 2, 0x544F);
       },
       "truetype: font has CFF outlines; only TrueType outlines can be embedded"},
      {"collection",
       [](FaceSurgery& s) {
         // These four bytes spell "ttcf", which opens a font collection.
         put16(s.face, 0, 0x7474);
         put16(s.face, 2, 0x6366);
       },
       "truetype: font collections are not supported"},
      {"not a font", [](FaceSurgery& s) { s.face[0] = '%'; }, "truetype: not a TrueType font"},
      {"no glyf", [](FaceSurgery& s) { s.face[s.recordOf("glyf") + 3] = 'x'; },
       "truetype: font has no glyf table"},
      {"no hmtx", [](FaceSurgery& s) { s.face[s.recordOf("hmtx") + 3] = 'q'; },
       "truetype: font has no hmtx table"},
      {"table past the end", [](FaceSurgery& s) { put16(s.face, s.recordOf("name") + 12, 0xFFFF); },
       "truetype: table \"name\" runs past the end of the font"},
      {"directory cut", [](FaceSurgery& s) { s.face.resize(20); },
       "truetype: truncated table directory"},
      {"units per em", [](FaceSurgery& s) { put16(s.face, s.tableOf("head") + 18, 0); },
       "truetype: head unitsPerEm 0 out of range"},
      {"no glyphs", [](FaceSurgery& s) { put16(s.face, s.tableOf("maxp") + 4, 0); },
       "truetype: font has no glyphs"},
      {"metrics count", [](FaceSurgery& s) { put16(s.face, s.tableOf("hhea") + 34, 3000); },
       "truetype: hhea numberOfHMetrics 3000 does not fit 2926 glyphs"},
      {"no unicode map",
       [](FaceSurgery& s) {
         std::size_t cmap = s.tableOf("cmap");
         // Moves the first four encoding records to platform 2, whatever the format of their
         // subtables.
         for (std::size_t i = 0; i < 4; i++)
           put16(s.face, cmap + 4 + 8 * i, 2);
       },
       "truetype: no Unicode character map of format 4 or 12"},
  };
  // The damage is done in place, so every round starts again from this copy; otherwise the faults
  // would pile up from case to case.
  std::vector<uint8_t> good = face;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    face = good;
    c.damage(*this);
    auto f = ParseTrueType(face);
    // Must stop the test here, since a successful result has no error to read below.
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().message(), c.message);
  }
}

TEST(TrueType, EveryPrefixOfAFaceFailsCleanly) {
  auto face = readFace("inter-bold.ttf");
  // 0, 3 and 11 bytes fall short of the 12-byte header and 12 is the header alone. 100 has room
  // for five directory records, which end at byte 92; the longest prefixes reach well past the
  // directory.
  for (std::size_t n : {0, 3, 11, 12, 100, 300, 5000, 100000}) {
    auto f = ParseTrueType(std::span(face).first(n));
    EXPECT_FALSE(f.has_value()) << n;
  }
}

}  // namespace
}  // namespace nolt::pdf
