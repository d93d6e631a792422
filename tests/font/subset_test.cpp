/*
 * Tests cutting a TrueType face down to the glyphs a text needs, from single building steps up to
 * whole fonts. The first tests feed hand-made bytes to the helpers and read the results back at
 * fixed offsets. The fixture tests then run subsetFace over a seven-glyph font built in memory,
 * and the last ones over real Inter faces, where outside tools judge the file too. Two rules run
 * through them: glyph numbers stay as in the source, with dropped glyphs left empty, and a
 * finished font sums to 0xB1B0AFBA.
 */
#include "font/subset.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font/bytes.h"
#include "font/shape.h"
#include "font_builder.h"
#include "testing.h"
#include "tools.h"
#include "util/utf8.h"

namespace nolt::font {
namespace {

using namespace testfont;

// One run of codes sharing a delta: glyph = code + delta, modulo 65536. A negative shift shows as
// a large number: 0x41 to glyph 36 is 36 - 65 = -29, stored as 65507.
struct Segment {
  uint16_t first, last, delta;
  bool operator==(const Segment&) const = default;
};

struct CmapHeader {
  uint16_t segCountX2, searchRange, entrySelector, rangeShift;
  std::vector<Segment> segments;
};

// Reads back the single format-4 subtable that buildCmap writes.
CmapHeader readBuiltCmap(const Bytes& table) {
  ByteReader r(table);
  EXPECT_EQ(*r.u16(2), 1);  // one encoding record
  EXPECT_EQ(*r.u16(4), 3);
  EXPECT_EQ(*r.u16(6), 1);
  std::size_t sub = *r.u32(8);
  EXPECT_EQ(*r.u16(sub), 4);
  EXPECT_EQ(*r.u16(sub + 2), table.size() - sub);
  CmapHeader h{*r.u16(sub + 6), *r.u16(sub + 8), *r.u16(sub + 10), *r.u16(sub + 12), {}};
  std::size_t n = h.segCountX2 / 2;
  for (std::size_t k = 0; k < n; ++k) {
    // Format 4 stores parallel arrays: end codes at 14, two bytes of padding, then start codes at
    // 16 + 2n, deltas at 16 + 4n and range offsets at 16 + 6n. With n = 3 the start codes begin at
    // 22.
    h.segments.push_back({*r.u16(sub + 16 + 2 * n + 2 * k), *r.u16(sub + 14 + 2 * k),
                          *r.u16(sub + 16 + 4 * n + 2 * k)});
    // A range offset of 0 means the glyph comes from the delta alone, with no glyph array to
    // follow.
    EXPECT_EQ(*r.u16(sub + 16 + 6 * n + 2 * k), 0);
  }
  return h;
}

std::vector<bool> keepAll(std::size_t n) {
  return std::vector<bool>(n, true);
}

TEST(SubsetCmap, RunsOfConsecutiveGlyphsShareASegment) {
  struct Case {
    const char* name;
    CharMap cmap;
    std::vector<Segment> segments;
  };
  // A segment goes on only while code and glyph both rise by one. In the broken run 0x42 jumps to
  // glyph 40, so the delta changes from -29 to -26 (65510). In the gap case the delta stays -29,
  // but one segment from 0x41 to 0x43 would also claim the unmapped 0x42. The closing segment's
  // delta of 1 wraps 0xFFFF to glyph 0.
  const Case cases[] = {
      {"one run", {{0x41, 36}, {0x42, 37}, {0x43, 38}}, {{0x41, 0x43, 65507}, {0xFFFF, 0xFFFF, 1}}},
      {"broken run",
       {{0x41, 36}, {0x42, 40}, {0x43, 41}},
       {{0x41, 0x41, 65507}, {0x42, 0x43, 65510}, {0xFFFF, 0xFFFF, 1}}},
      {"gap in codes",
       {{0x41, 36}, {0x43, 38}},
       {{0x41, 0x41, 65507}, {0x43, 0x43, 65507}, {0xFFFF, 0xFFFF, 1}}},
  };
  for (const Case& c : cases) {
    CodePoints chars;
    for (auto [cp, gid] : c.cmap)
      chars.insert(cp);
    auto table = buildCmap(c.cmap, chars, keepAll(100));
    ASSERT_OK(table);
    CmapHeader h = readBuiltCmap(*table);
    EXPECT_EQ(h.segments, c.segments) << c.name;

    // The shaper reads the written map back to the same glyphs.
    Shaper s = parseShaper(sfnt({{"head", head(1000)}, {"cmap", *table}}));
    EXPECT_EQ(s.cmap, c.cmap) << c.name;
  }
}

// There are three segments, the closing one included. The largest power of two within 3 is 2, so
// searchRange is 2 * 2 = 4, entrySelector is log2(2) = 1 and rangeShift is 6 - 4 = 2.
TEST(SubsetCmap, SearchFieldsFollowTheSegmentCount) {
  auto table = buildCmap({{0x41, 36}, {0x42, 40}, {0x43, 41}}, {0x41, 0x42, 0x43}, keepAll(100));
  ASSERT_OK(table);
  CmapHeader h = readBuiltCmap(*table);
  EXPECT_EQ(h.segCountX2, 6);
  EXPECT_EQ(h.searchRange, 4);
  EXPECT_EQ(h.entrySelector, 1);
  EXPECT_EQ(h.rangeShift, 2);
}

TEST(SubsetCmap, OnlyCharactersWithKeptGlyphsAreMapped) {
  // The size stands for the glyph count, so glyph 70 has no entry to look up.
  std::vector<bool> kept(50);
  kept[36] = true;
  // 'B' maps to a glyph that was not kept, 'C' to one past the glyph count, 'D' not at all.
  auto table = buildCmap({{'A', 36}, {'B', 37}, {'C', 70}}, {'A', 'B', 'C', 'D'}, kept);
  ASSERT_OK(table);
  EXPECT_EQ(readBuiltCmap(*table).segments,
            (std::vector<Segment>{{'A', 'A', 65507}, {0xFFFF, 0xFFFF, 1}}));

  // A format-4 map has no room for a character above U+FFFF: it is left out, not fatal.
  auto astral = buildCmap({{'A', 36}, {0x1F600, 36}}, {'A', 0x1F600}, kept);
  ASSERT_OK(astral);
  EXPECT_EQ(readBuiltCmap(*astral).segments,
            (std::vector<Segment>{{'A', 'A', 65507}, {0xFFFF, 0xFFFF, 1}}));
}

TEST(SubsetSfnt, DirectoryIsSortedAlignedAndChecksummed) {
  std::vector<SfntOut> tables;
  const char* tags[] = {"post", "OS/2", "cmap", "glyf", "head",
                        "hhea", "hmtx", "loca", "maxp", "name"};
  // Table i has i + 1 bytes of its own fill value, so lengths that need padding occur and swapped
  // tables would be noticed.
  for (std::size_t i = 0; i < 10; ++i) {
    tables.push_back({tags[i], Bytes(i + 1, static_cast<uint8_t>(0x10 + i))});
  }
  auto font = encodeSfnt(tables);
  ASSERT_OK(font);
  ByteReader r(*font);
  EXPECT_EQ(*r.u32(0), 0x00010000u);
  EXPECT_EQ(*r.u16(4), 10);
  // The largest power of two within ten tables is 8, giving searchRange 8 * 16 = 128,
  // entrySelector 3 and rangeShift 160 - 128 = 32.
  EXPECT_EQ(*r.u16(6), 128);
  EXPECT_EQ(*r.u16(8), 3);
  EXPECT_EQ(*r.u16(10), 32);
  EXPECT_EQ(font->size() % 4, 0u);

  std::vector<std::string> order;
  for (std::size_t i = 0; i < 10; ++i) {
    std::size_t rec = 12 + 16 * i;
    order.push_back(*r.tag(rec));
    uint32_t offset = *r.u32(rec + 8), length = *r.u32(rec + 12);
    EXPECT_EQ(offset % 4, 0u) << order.back();
    auto data = r.bytes(offset, length);
    ASSERT_TRUE(data);
    EXPECT_EQ(*r.u32(rec + 4), tableChecksum(*data));
    auto source = std::find_if(tables.begin(), tables.end(),
                               [&](const SfntOut& t) { return t.tag == order.back(); });
    EXPECT_EQ(Bytes(data->begin(), data->end()), source->data) << order.back();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca",
                                             "maxp", "name", "post"}));

  auto none = encodeSfnt({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "subset: no tables to write");
}

TEST(SubsetSfnt, ChecksumAdjustmentMakesTheFontSumToTheMagicNumber) {
  // The sum runs over big-endian 32-bit words, with a short last word filled up with zeros: the
  // lone 5 counts as 0x05000000.
  EXPECT_EQ(tableChecksum(Bytes{1, 2, 3, 4, 5}), 0x01020304u + 0x05000000u);
  auto font = encodeSfnt({{"head", head(2048)}, {"maxp", maxp(3)}, {"name", Bytes(7, 0xEE)}});
  ASSERT_OK(font);
  // The adjustment is written into the head table of the encoded bytes, so this step must follow
  // encodeSfnt, and changing the font afterwards would spoil the sum.
  ASSERT_OK(applyCheckSumAdjustment(*font));
  EXPECT_EQ(tableChecksum(*font), 0xB1B0AFBAu);

  auto noHead = encodeSfnt({{"maxp", maxp(3)}});
  ASSERT_OK(noHead);
  auto st = applyCheckSumAdjustment(*noHead);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "subset: built font without a head table");

  auto shortHead = encodeSfnt({{"head", Bytes(8, 0)}});
  ASSERT_OK(shortHead);
  shortHead->resize(shortHead->size() - 4);  // the head record now points past the end
  st = applyCheckSumAdjustment(*shortHead);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "subset: head table offset is out of range");
}

TEST(SubsetReaders, DamagedDirectoriesAndLocaAreRefused) {
  Bytes good = sfnt({{"glyf", Bytes(8, 0)}, {"head", head(1000)}});
  Bytes pastEnd = good;
  // The directory takes 12 + 2 * 16 = 44 bytes, glyf fills 44 to 52 and head needs 52 to 106. Of
  // 108 bytes 98 remain, so glyf still fits and head does not.
  pastEnd.resize(pastEnd.size() - 10);  // cuts into head, the last table
  // Two records announced; the first points at the header, the second is cut off.
  Bytes truncated = {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,  'h', 'e', 'a', 'd',
                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 'm', 'a', 'x', 'p'};

  struct Case {
    const char* name;
    Bytes data;
    const char* message;
  };
  const Case cases[] = {
      {"short", Bytes(11, 0), "subset: font too short"},
      {"truncated", truncated, "subset: truncated table directory"},
      {"past end", pastEnd, "subset: table \"head\" runs past the end of the font"},
  };
  for (const Case& c : cases) {
    auto dir = readTableDir(c.data);
    ASSERT_FALSE(dir) << c.name;
    EXPECT_EQ(dir.error().message(), c.message) << c.name;
  }
  auto dir = readTableDir(good);
  ASSERT_OK(dir);
  EXPECT_EQ(dir->at("head").length, 54u);

  // The same eight bytes are read both ways. The short form stores halved offsets, so 5 becomes
  // 10; the long form joins pairs of values, so 0, 5 reads as 5 and 5, 9 as 0x50009.
  ByteWriter loca;
  for (uint16_t v : {0, 5, 5, 9})
    loca.u16(v);
  Bytes data = loca.take();
  auto shortForm = readLoca(data, {"loca", 0, 8}, 0, 3);
  ASSERT_OK(shortForm);
  EXPECT_EQ(*shortForm, (std::vector<uint32_t>{0, 10, 10, 18}));
  // A loca has one more entry than there are glyphs: one glyph in long form needs exactly these
  // eight bytes, three would need sixteen.
  auto longForm = readLoca(data, {"loca", 0, 8}, 1, 1);
  ASSERT_OK(longForm);
  EXPECT_EQ(*longForm, (std::vector<uint32_t>{5, 0x50009}));
  auto tooShort = readLoca(data, {"loca", 0, 8}, 1, 3);
  ASSERT_FALSE(tooShort);
  EXPECT_EQ(tooShort.error().message(), "subset: loca table is too short for maxp.numGlyphs");
}

TEST(SubsetGlyphs, CompositeRecordsAreSteppedByTheirFlags) {
  ByteWriter w;
  w.u16(0xFFFF);
  w.zeros(8);
  struct Component {
    uint16_t flags, gid;
    std::size_t argsAndScale;
  };
  // Flag 0x0020 says another record follows. 0x0001 widens the two arguments from 2 to 4 bytes in
  // all; 0x0008, 0x0040 and 0x0080 add 2, 4 or 8 bytes of scale.
  const Component components[] = {
      {0x0001 | 0x0020, 11, 4},               // word arguments
      {0x0008 | 0x0020, 12, 2 + 2},           // byte arguments, one scale
      {0x0001 | 0x0040 | 0x0020, 13, 4 + 4},  // x and y scale
      {0x0080 | 0x0020, 14, 2 + 8},           // two-by-two matrix
      {0x0000, 15, 2},                        // the last one
  };
  for (const Component& c : components) {
    w.u16(c.flags);
    w.u16(c.gid);
    w.zeros(c.argsAndScale);
  }
  w.u16(0x0020);  // bytes after the last record (instructions) are not records
  w.u16(16);
  Bytes glyph = w.take();
  EXPECT_EQ(compositeComponents(glyph, 0, glyph.size()),
            (std::vector<uint16_t>{11, 12, 13, 14, 15}));

  Bytes simple = simpleGlyph(20, 0xAB);
  EXPECT_TRUE(compositeComponents(simple, 0, simple.size()).empty());
  // Ranges that cannot hold the ten-byte glyph header, or that run past the data, give an empty
  // list instead of a partial one.
  EXPECT_TRUE(compositeComponents(glyph, 0, 9).empty());
  EXPECT_TRUE(compositeComponents(glyph, 0, glyph.size() + 1).empty());
  EXPECT_TRUE(compositeComponents(glyph, 5, 4).empty());
}

TEST(SubsetGlyphs, CompactGlyfKeepsIndicesAndEvenOffsets) {
  Bytes data = {0xAA, 0xBB, 0xCC, 1, 2, 3, 4, 5, 6, 7};
  // glyph 0: 3 bytes (odd), glyph 1: dropped, glyph 2: empty, glyph 3: 4 bytes
  std::vector<uint32_t> offsets = {0, 3, 6, 6, 10};
  // Glyph 0 is padded from 3 to 4 bytes because short offsets are stored halved and must be even.
  // Glyph 1 gets equal start and end, meaning no outline, so glyph 3 keeps its number. The stored
  // halves are 0, 2, 2, 2, 4.
  CompactGlyf c = compactGlyf(data, 0, offsets, {true, false, true, true});
  EXPECT_EQ(c.glyf, (Bytes{0xAA, 0xBB, 0xCC, 0, 4, 5, 6, 7}));
  EXPECT_EQ(c.loca, (Bytes{0, 0, 0, 2, 0, 2, 0, 2, 0, 4}));
  EXPECT_EQ(c.indexToLocFormat, 0);

  // The short form reaches 0xFFFF * 2 = 0x1FFFE, so an end offset of 0x20002 forces the long form
  // with whole 32-bit offsets.
  Bytes big(0x20000 + 2, 7);
  CompactGlyf wide = compactGlyf(big, 0, {0, 0x20002}, {true});
  EXPECT_EQ(wide.indexToLocFormat, 1);
  EXPECT_EQ(wide.loca, (Bytes{0, 0, 0, 0, 0, 2, 0, 2}));
}

// A font of seven glyphs: 'B' is a composite of glyph 3, itself a composite of 4 and 5.
class SubsetConstructedFace : public ::testing::Test {
 protected:
  // Built afresh on each call, so a test can drop or damage a table without touching `source`. The
  // GSUB bytes are there to show that a subset leaves that table out.
  static std::map<std::string, Bytes> tables() {
    auto [glyf, loca] = glyfLoca({simpleGlyph(12, 0x00), simpleGlyph(15, 0x01), compositeGlyph({3}),
                                  compositeGlyph({4, 5}), simpleGlyph(14, 0x04),
                                  simpleGlyph(16, 0x05), simpleGlyph(18, 0x06)});
    return {{"head", head(1000, 0)},
            {"maxp", maxp(7)},
            {"glyf", glyf},
            {"loca", loca},
            {"hhea", hhea(7)},
            {"hmtx", hmtx({100, 200, 300, 400, 500, 600, 700})},
            {"cmap", cmap({cmap4Subtable({{'A', 1}, {'B', 2}, {'C', 6}})})},
            {"GSUB", Bytes(40, 0)}};
  }
  // The outline of each glyph of a font, read back through its loca.
  static std::vector<Bytes> outlines(const Bytes& font) {
    auto dir = readTableDir(font);
    EXPECT_TRUE(dir);
    ByteReader r(font);
    // Offset 50 in head is indexToLocFormat and offset 4 in maxp is numGlyphs. The offsets
    // returned are relative to the glyf table, hence the addition below.
    auto offsets = readLoca(font, dir->at("loca"), *r.i16(dir->at("head").offset + 50),
                            *r.u16(dir->at("maxp").offset + 4));
    EXPECT_TRUE(offsets);
    std::vector<Bytes> out;
    for (std::size_t g = 0; g + 1 < offsets->size(); ++g) {
      auto b = r.bytes(dir->at("glyf").offset + (*offsets)[g], (*offsets)[g + 1] - (*offsets)[g]);
      out.emplace_back(b->begin(), b->end());
    }
    return out;
  }

  // Must stay declared before `shaper`: members are initialised in declaration order, and the
  // shaper parses these bytes.
  Bytes source = sfnt(tables());
  Shaper shaper = parseShaper(source);
};

TEST_F(SubsetConstructedFace, NestedCompositesBringTheirComponents) {
  auto subset = subsetFace(source, shaper.cmap, {'B', 'Z'});  // 'Z' is not in the face
  ASSERT_OK(subset);
  EXPECT_EQ(tableChecksum(*subset), 0xB1B0AFBAu);

  std::vector<Bytes> before = outlines(source), after = outlines(*subset);
  ASSERT_EQ(after.size(), 7u);
  for (std::size_t g = 0; g < 7; ++g) {
    // 'B' is glyph 2, which needs 3, which needs 4 and 5. Glyph 0 is kept although no character
    // asks for it.
    bool kept = g == 0 || (g >= 2 && g <= 5);
    // Outlines are copied byte for byte, padded to an even length like the source's.
    EXPECT_EQ(after[g], kept ? before[g] : Bytes{}) << "glyph " << g;
  }

  Shaper sub = parseShaper(*subset);
  EXPECT_EQ(sub.cmap, (CharMap{{'B', 2}}));
  // Glyph numbers do not move, so the advances of dropped glyphs stay in place as well.
  EXPECT_EQ(sub.hmtx, shaper.hmtx);
  auto dir = readTableDir(*subset);
  ASSERT_OK(dir);
  EXPECT_FALSE(dir->contains("GSUB"));
  for (const char* tag : {"OS/2", "name"})
    EXPECT_FALSE(dir->contains(tag));
  // Version 3 of post carries no glyph names and is just the 32-byte header. The source has no
  // post table, so the subset's is made new.
  EXPECT_EQ(dir->at("post").length, 32u);
  EXPECT_EQ(*ByteReader(*subset).u32(dir->at("post").offset), 0x00030000u);
}

TEST_F(SubsetConstructedFace, MissingOrShortTablesFailInOrder) {
  struct Case {
    std::vector<std::string> drop;
    const char* message;
  };
  // Each case removes a table and those checked after it, so the message shows which check comes
  // first.
  const Case cases[] = {
      {{"head", "maxp", "glyf", "loca"}, "subset: font has no head table"},
      {{"maxp", "glyf", "loca"}, "subset: font has no maxp table"},
      {{"glyf", "loca"}, "subset: font has no glyf table"},
      {{"loca"}, "subset: font has no loca table"},
  };
  for (const Case& c : cases) {
    auto t = tables();
    for (const std::string& tag : c.drop)
      t.erase(tag);
    auto subset = subsetFace(sfnt(t), shaper.cmap, {'A'});
    ASSERT_FALSE(subset) << c.message;
    EXPECT_EQ(subset.error().message(), c.message);
  }

  auto t = tables();
  // Seven glyphs need eight short offsets, 16 bytes; this leaves 14.
  t["loca"].resize(t["loca"].size() - 2);
  auto subset = subsetFace(sfnt(t), shaper.cmap, {'A'});
  ASSERT_FALSE(subset);
  EXPECT_EQ(subset.error().message(), "subset: loca table is too short for maxp.numGlyphs");

  t = tables();
  t["maxp"] = maxp(0);
  EXPECT_FALSE(subsetFace(sfnt(t), shaper.cmap, {'A'}));
  t = tables();
  // This ends head right before indexToLocFormat. sfnt pads the table with two zero bytes, which
  // would read as the short format, so the recorded length has to decide.
  t["head"].resize(50);
  EXPECT_FALSE(subsetFace(sfnt(t), shaper.cmap, {'A'}));
}

TEST_F(SubsetConstructedFace, LocaPointingEveryGlyphAtTheSameBytesIsRefused) {
  // Every odd glyph is the same composite naming all glyphs; copying each would repeat the
  // font's bytes once per glyph.
  std::vector<uint16_t> all;
  for (uint16_t g = 1; g < 600; ++g) {
    all.push_back(g);
  }
  Bytes shared = compositeGlyph(all);
  ByteWriter loca;
  // Odd glyphs span all of `shared`, while even ones start after their own end. The outline is 10
  // + 599 * 6 = 3604 bytes, so copying it for 300 odd glyphs would produce about a megabyte.
  for (int g = 0; g <= 600; ++g) {
    loca.u16(g % 2 ? 0 : static_cast<uint16_t>(shared.size() / 2));
  }
  auto t = tables();
  t["glyf"] = shared;
  t["loca"] = loca.take();
  t["maxp"] = maxp(600);
  auto subset = subsetFace(sfnt(t), {{'A', 1}}, {'A'});
  ASSERT_FALSE(subset);
  EXPECT_EQ(subset.error().message(), "subset: glyph outlines overlap");
}

TEST_F(SubsetConstructedFace, TruncatedFontsFailOrSubsetCleanly) {
  // Tries each prefix, from no bytes up to one short of the full font. maxp comes last, with 6
  // bytes and 2 of padding, so the longest prefixes lose only padding and may still succeed. The
  // character map comes from the whole font, so only the bytes are damaged.
  for (std::size_t n = 0; n < source.size(); ++n) {
    auto subset = subsetFace(std::span(source).first(n), shaper.cmap, {'A', 'B'});
    if (subset) {
      EXPECT_EQ(tableChecksum(*subset), 0xB1B0AFBAu) << n;
    }
  }
}

// The characters of a one-page quotation in the regular face.
const char* kDocumentText =
    "PENAWARAN HARGA Penawaran Harga No. 0123/PH/XII/2026 Bekasi, 14 Desember 2026 "
    "Kepada Yth. Bapak Dr. A. Kelmar PT Sinar Jaya Teknik Jl. Raya Bekasi Km. 21, Cakung, "
    "Jakarta Timur 13910 Telp. (021) 460-1234 Perihal: Supply and installation of electrical "
    "and mechanical systems No Uraian Qty Satuan Harga Satuan Jumlah 1 Control panel "
    "replacement 2 Lot Rp 36.000.000 Commissioning and handover \xe2\x80\x93 LS Rp 4.500.000 "
    "Trauma system upgrade \xe2\x80\xa2 Panel beds \xe2\x80\xa2 Monitor arms and cabling "
    "Sub-total Diskon 5% PPN 11% Grand Total Rp 5.153.341 Terbilang: lima juta seratus lima "
    "puluh tiga ribu tiga ratus empat puluh satu rupiah Catatan: Delivery is ex-works\xe2\x80\xa6 "
    "Syarat & Ketentuan: Pembayaran 90 hari; Validitas 30 hari. Hormat kami, Budi Santoso, "
    "Siti Nurhaliza, Dewi Lestari, Agus Wijaya, I Gusti Ngurah Rai, Yohanes "
    "\xe2\x80\x9cJoni\xe2\x80\x9d "
    "Simanjuntak @ sales@sinarjaya.co.id Halaman 1/1 [QR] #ABC-123 Kode verifikasi: X7K2QZ9P";

// `name` ends up in the test's name, so it must be unique in the suite and hold only letters,
// digits or underscores.
struct FaceCase {
  const char* name;
  const char* file;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing parameter would be
// shown as raw bytes.
void PrintTo(const FaceCase& c, std::ostream* os) {
  *os << c.file;
}

class SubsetInter : public ::testing::TestWithParam<FaceCase> {};

TEST_P(SubsetInter, PassesTheSanitizerAndKeepsEveryNeededOutline) {
  Bytes face = readFace(GetParam().file);
  ASSERT_FALSE(face.empty());
  Shaper shaper = parseShaper(face);
  CodePoints chars;
  for (char32_t c : utf8::decodeAll(GetParam().text))
    chars.insert(c);

  auto subset = subsetFace(face, shaper.cmap, chars);
  ASSERT_OK(subset);
  EXPECT_EQ(tableChecksum(*subset), 0xB1B0AFBAu);
  EXPECT_LT(subset->size(), face.size() / 4);

  // Every character draws with the glyph index the source face gives it.
  Shaper sub = parseShaper(*subset);
  for (char32_t c : chars) {
    // Characters the source face lacks have no glyph to compare and are passed over.
    auto it = shaper.cmap.find(c);
    if (it != shaper.cmap.end()) {
      EXPECT_EQ(sub.cmap.at(c), it->second) << static_cast<int>(c);
    }
  }
  EXPECT_EQ(sub.hmtx, shaper.hmtx);

  testing::TempDir dir;
  auto subPath = dir.path() / "subset.ttf";
  auto textPath = dir.path() / "text.txt";
  writeBytes(subPath, *subset);
  std::string text = GetParam().text;
  writeBytes(textPath, Bytes(text.begin(), text.end()));

  // OTS exits with a non-zero status when it rejects a font, and its output then explains the
  // failure.
  auto ots = run("ots-sanitize " + shellQuote(subPath.string()) + " " +
                 shellQuote((dir.path() / "sanitized.ttf").string()));
  EXPECT_EQ(ots.status, 0) << ots.output;

  auto check =
      run(std::string(kPython) + " " +
          shellQuote((testing::sourceDir() / "tests/font/subset_check.py").string()) + " " +
          shellQuote((testing::sourceDir() / "assets/fonts" / GetParam().file).string()) + " " +
          shellQuote(subPath.string()) + " " + shellQuote(textPath.string()));
  EXPECT_EQ(check.status, 0) << check.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faces, SubsetInter,
    ::testing::Values(FaceCase{"RegularDocument", "inter-medium.ttf", kDocumentText},
                      FaceCase{"BoldHeadings", "inter-bold.ttf",
                               "PENAWARAN HARGA Rp 5.153.341 Grand Total No Uraian"},
                      FaceCase{
                          "ItalicNote", "inter-italic.ttf",
                          "Catatan: Delivery is ex-works\xe2\x80\xa6 \xe2\x80\x93 \xe2\x80\xa2"},
                      FaceCase{"OnlyA", "inter-medium.ttf", "A"},
                      // Accented letters are composites in the source face.
                      FaceCase{"Accented", "inter-bold.ttf",
                               "\xc3\x89\xc3\xa9\xc3\xa8\xc3\xb1\xc3\xbc \xc3\x85"}),
    [](const auto& info) { return std::string(info.param.name); });

// One emoji used to make the face embed whole (a 189 KB document instead of 33 KB).
TEST(SubsetInterFaces, AnEmojiLeavesTheSubsetAsSmallAsWithoutIt) {
  Bytes face = readFace("inter-medium.ttf");
  Shaper shaper = parseShaper(face);
  // 0x1F600 lies above U+FFFF, where a format-4 map has no entry, so it must neither fail the call
  // nor add a byte.
  auto with = subsetFace(face, shaper.cmap, {'R', 'p', 0x1F600});
  auto without = subsetFace(face, shaper.cmap, {'R', 'p'});
  ASSERT_OK(with);
  ASSERT_OK(without);
  EXPECT_EQ(*with, *without);
  EXPECT_LT(with->size(), face.size() / 2);
}

}  // namespace
}  // namespace nolt::font
