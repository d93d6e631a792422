/*
 * Checks how text is turned into placed glyphs, comparing glyph numbers, offsets and widths with
 * values worked out by hand. The fixture packs a small face with the builders, parses it anew for
 * each test and queries the resulting Shaper; further tests parse partial or cut tables to pin
 * down what is left then. The shipped faces are checked last, against tables that fontTools reads
 * in a separate process. Throughout, dx is a glyph's start measured from the beginning of the
 * text, so the last dx plus its advance must equal ShapeWidth.
 */
#include "font/shape.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_builder.h"
#include "testing.h"
#include "tools.h"

namespace nolt::font {
namespace {

using namespace testfont;

constexpr uint16_t kA = 1, kV = 2, kF = 3, kI = 4, kFF = 5, kFFI = 6, kX = 7, kT = 8, kO = 9;
constexpr uint16_t kNotdefAdvance = 500;
// Indexed by glyph number. The eight entries cover glyphs 0 to 7 and their count becomes
// numHMetrics, so kT (8) and kO (9) fall back to the final 700.
const std::vector<uint16_t> kAdvances = {kNotdefAdvance, 1229, 1100, 600, 500, 1000, 1400, 700};
constexpr uint16_t kLastLongAdvance = 700;  // T and o lie past numHMetrics

// A face of ten glyphs at 2048 units per em with kerning and ligatures reachable from its
// kern and liga features: A/V kern by pair (-100), T/o by class (-80, inside an extension
// lookup, with class tables of both formats), and "ff" and "ffi" ligatures read "ff" first.
class ShaperOnConstructedFace : public ::testing::Test {
 protected:
  static Bytes font(bool countFirst = true) {
    // Lookup 1 is a two-by-two class matrix with one nonzero cell. T gets class 1 from a range
    // table and o gets class 1 from an array starting at kO, so T before o reads -80. The 0 in the
    // coverage range is a start index, not a class.
    Bytes gpos = layout({{"kern", {0, 1}, countFirst}},
                        {{2, {pairPos1(coverage1({kA}), {{{kV, -100}}})}},
                         extension(9, {2,
                                       {pairPos2(ranges2({{kT, kT, 0}}), ranges2({{kT, kT, 1}}),
                                                 classDef1(kO, {1}), {{0, 0}, {0, -80}})}})});
    // The ff rule sits in lookup 0 and ffi in lookup 1, so trying rules in reading order would
    // match ff first and never reach ffi.
    Bytes gsub = layout({{"liga", {0, 1}, countFirst}},
                        {{4, {ligatureSubst({{kF, {kF}, kFF}})}},
                         extension(7, {4, {ligatureSubst({{kF, {kF, kI}, kFFI}})}})});
    return sfnt(
        {{"head", head(2048)},
         {"hhea", hhea(static_cast<uint16_t>(kAdvances.size()))},
         {"hmtx", hmtx(kAdvances)},
         {"cmap",
          cmap({cmap4Subtable(
              {{'A', kA}, {'V', kV}, {'f', kF}, {'i', kI}, {'x', kX}, {'T', kT}, {'o', kO}})})},
         {"GPOS", gpos},
         {"GSUB", gsub}});
  }
  static double pt(double units) { return units * 10 / 2048; }

  // Declared before shaper because members are initialised in declaration order and parseShaper
  // needs the finished bytes.
  Bytes bytes = font();
  Shaper shaper = parseShaper(bytes);
};

TEST_F(ShaperOnConstructedFace, PairKerningMovesTheSecondGlyph) {
  auto runs = shaper.Shape("AV", 10);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].dx, 0);
  EXPECT_DOUBLE_EQ(runs[1].dx, pt(1229 - 100));
  EXPECT_DOUBLE_EQ(runs[1].advance, pt(1100));  // kerning is not part of the advance
  EXPECT_DOUBLE_EQ(shaper.ShapeWidth("AV", 10), pt(1229 - 100 + 1100));
  // Pairs are ordered: A before V is kerned, but V before A keeps the full 2329 units.
  EXPECT_DOUBLE_EQ(shaper.ShapeWidth("VA", 10), pt(1100 + 1229));
}

TEST_F(ShaperOnConstructedFace, ClassKerningInsideAnExtensionLookupIsExpandedToPairs) {
  // The two entries are A/V and T/o. The zero cells of the class matrix, which pair T with glyphs
  // of class 0, must add nothing to the map.
  EXPECT_EQ(shaper.kern.size(), 2u);
  EXPECT_EQ(shaper.kern.at(Shaper::pairKey(kT, kO)), -80);
  auto runs = shaper.Shape("To", 10);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_DOUBLE_EQ(runs[1].dx, pt(kLastLongAdvance - 80));
}

TEST_F(ShaperOnConstructedFace, LongestLigatureWinsAndShorterOnesStillMatch) {
  ASSERT_EQ(shaper.ligatures.at(kF).size(), 2u);
  EXPECT_EQ(shaper.ligatures.at(kF)[0].glyph, kFFI);  // read second, sorted first
  // The glyphs and texts of a case run in parallel. Each text is the part of the input its glyph
  // replaced, so joined together they give the input back.
  struct Case {
    const char* text;
    std::vector<int> gids;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"ffi", {kFFI}, {"ffi"}},
      {"ff", {kFF}, {"ff"}},
      {"xff", {kX, kFF}, {"x", "ff"}},
      {"fff", {kFF, kF}, {"ff", "f"}},
      {"fffi", {kFF, kF, kI}, {"ff", "f", "i"}},  // output is not shaped again
      {"fi", {kF, kI}, {"f", "i"}},
      {"f", {kF}, {"f"}},
  };
  for (const Case& c : cases) {
    auto runs = shaper.Shape(c.text, 10);
    std::vector<int> gids;
    std::vector<std::string> texts;
    for (const GlyphRun& r : runs) {
      gids.push_back(r.gid);
      texts.push_back(r.text);
    }
    EXPECT_EQ(gids, c.gids) << c.text;
    EXPECT_EQ(texts, c.texts) << c.text;
    ASSERT_FALSE(runs.empty());
    EXPECT_DOUBLE_EQ(shaper.ShapeWidth(c.text, 10), runs.back().dx + runs.back().advance) << c.text;
  }
  auto runs = shaper.Shape("ffiA", 10);
  ASSERT_EQ(runs.size(), 2u);
  // The ligature's own advance of 1400 places A, not the 1700 units that f, f and i would take
  // separately.
  EXPECT_DOUBLE_EQ(runs[1].dx, pt(1400));
}

TEST_F(ShaperOnConstructedFace, GlyphsPastTheLastLongMetricShareItsAdvance) {
  EXPECT_EQ(shaper.numHMetrics, 8);
  EXPECT_EQ(shaper.advance(kT), kLastLongAdvance);
  EXPECT_EQ(shaper.advance(60000), kLastLongAdvance);
  EXPECT_EQ(shaper.advance(kA), 1229);
  auto runs = shaper.Shape("A", 10);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_DOUBLE_EQ(runs[0].advance, 1229.0 * 10 / 2048);

  // advanceTable works in thousandths of an em and takes no size: 1229 units become about 600.1.
  // It lists the eight stored metrics only, so glyphs that share the last one are absent.
  auto table = shaper.advanceTable();
  EXPECT_EQ(table.size(), kAdvances.size());
  EXPECT_DOUBLE_EQ(table.at(kA), 1229.0 * 1000 / 2048);
  EXPECT_FALSE(table.contains(kT));
}

TEST_F(ShaperOnConstructedFace, UnknownAndInvalidCharactersUseTheMissingGlyph) {
  // The V ends the \xFF escape because it is not a hex digit. The stray byte gets a run of its own
  // whose text is U+FFFD in UTF-8, not the byte itself, while the emoji keeps its four bytes.
  auto runs = shaper.Shape("A\xF0\x9F\x98\x80\xFFV", 10);  // A, U+1F600, a stray byte, V
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1].gid, 0);
  EXPECT_EQ(runs[1].text, "\xF0\x9F\x98\x80");
  EXPECT_DOUBLE_EQ(runs[1].advance, pt(kNotdefAdvance));
  EXPECT_EQ(runs[2].gid, 0);
  EXPECT_EQ(runs[2].text, "\xEF\xBF\xBD");
  EXPECT_DOUBLE_EQ(runs[3].dx, pt(1229 + 2 * kNotdefAdvance));
  EXPECT_TRUE(shaper.Shape("", 10).empty());
  EXPECT_EQ(shaper.ShapeWidth("", 10), 0);
}

// The shipped faces hold kern features whose tables open with a zero parameters offset; read
// count-first they name no lookups, and the engine relies on getting plain advances there.
TEST_F(ShaperOnConstructedFace, FeatureTablesInTheStandardLayoutNameNoLookups) {
  // The leading zero of each feature table is taken as a lookup count of 0, so the kerning and
  // ligature lookups stay unread although they are intact.
  Bytes standard = font(/*countFirst=*/false);
  Shaper s = parseShaper(standard);
  EXPECT_TRUE(s.kern.empty());
  EXPECT_TRUE(s.ligatures.empty());
  EXPECT_DOUBLE_EQ(s.ShapeWidth("AV", 10), pt(1229 + 1100));
  EXPECT_EQ(s.Shape("ffi", 10).size(), 3u);
}

TEST_F(ShaperOnConstructedFace, TruncatedFontsKeepOnlyWhatTheyStillHold) {
  // A prefix may lose entries but must not invent or change one: a key absent from the full parse
  // makes at() throw, which fails the test.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Shaper s = parseShaper(std::span(bytes).first(n));
    for (auto [cp, gid] : s.cmap)
      EXPECT_EQ(shaper.cmap.at(cp), gid) << n;
    for (auto [pair, value] : s.kern)
      EXPECT_EQ(shaper.kern.at(pair), value) << n;
    EXPECT_LE(s.hmtx.size(), shaper.hmtx.size());
    s.ShapeWidth("AVffi To", 10);
  }
}

TEST(ShaperParts, MissingTablesLeaveTheirPartEmpty) {
  Bytes noHead =
      sfnt({{"hhea", hhea(1)}, {"hmtx", hmtx({500})}, {"cmap", cmap({cmap4Subtable({{'A', 1}})})}});
  Shaper s = parseShaper(noHead);
  // Without units per em no size can be scaled, so Shape returns no runs even though the character
  // map was read.
  EXPECT_EQ(s.upem, 0);
  EXPECT_EQ(s.cmap.size(), 1u);
  EXPECT_TRUE(s.Shape("A", 10).empty());
  EXPECT_EQ(s.ShapeWidth("A", 10), 0);
  EXPECT_TRUE(s.advanceTable().empty());

  // With no metrics the width is 0 but a run is still produced, so zero width does not mean that
  // there are no glyphs.
  Shaper noMetrics = parseShaper(sfnt({{"head", head(1000)}}));
  EXPECT_EQ(noMetrics.advance(0), 0);
  EXPECT_EQ(noMetrics.ShapeWidth("A", 10), 0);
  EXPECT_EQ(noMetrics.Shape("A", 10).size(), 1u);

  for (std::size_t n : {0, 5, 11})
    EXPECT_TRUE(parseShaper(Bytes(n, 0)).cmap.empty());
}

TEST(ShaperParts, CharacterMapsMergeInRecordOrder) {
  // A subtable using a glyph index array: 'a'..'c' read 10, 0, 12 from the array, plus idDelta 1.
  ByteWriter ranged;
  ranged.u16(4);
  // The length field stays 0 and the mappings are still expected below, so the declared length
  // does not limit what is read.
  ranged.u16(0);
  ranged.u16(0);
  ranged.u16(4);  // two segments
  ranged.zeros(6);
  ranged.u16('c');
  ranged.u16(0xFFFF);
  ranged.u16(0);
  ranged.u16('a');
  ranged.u16(0xFFFF);
  ranged.u16(1);  // idDelta
  ranged.u16(1);
  ranged.u16(4);  // idRangeOffset: from this field to the array, past the next one
  ranged.u16(0);
  // The array holds 9, 0, 11. Adding idDelta 1 gives glyph 10 for 'a' and 12 for 'c', but the zero
  // for 'b' must not get the delta, or 'b' would become glyph 1.
  ranged.u16(9);  // glyph array
  ranged.u16(0);
  ranged.u16(11);

  Bytes later = cmap4Subtable({{'A', 5}, {'a', 7}});
  Bytes notFormat4 = {0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Shaper s =
      parseShaper(sfnt({{"head", head(1000)}, {"cmap", cmap({ranged.take(), notFormat4, later})}}));
  EXPECT_EQ(s.cmap.at('a'), 7);        // the later subtable wins
  EXPECT_FALSE(s.cmap.contains('b'));  // a zero in the array maps nothing
  EXPECT_EQ(s.cmap.at('c'), 12);
  EXPECT_EQ(s.cmap.at('A'), 5);
  // The closing segment's delta of 1 turns 0xFFFF into 0 in 16-bit arithmetic, and glyph 0 counts
  // as unmapped.
  EXPECT_FALSE(s.cmap.contains(0xFFFF));
}

// The embedded faces, compared with fontTools' reading of the same files.
class ShaperOnInter : public ::testing::TestWithParam<const char*> {};

TEST_P(ShaperOnInter, MatchesFontToolsAndHasNoKerningOrLigatures) {
  Bytes bytes = readFace(GetParam());
  ASSERT_FALSE(bytes.empty());
  Shaper s = parseShaper(bytes);
  EXPECT_EQ(s.upem, 2048);
  EXPECT_TRUE(s.kern.empty());
  EXPECT_TRUE(s.ligatures.empty());

  // Three lines come back: the metric count, the advances in glyph order, and code:glyph pairs.
  // Codes above 0xFFFF are left out because a format-4 map cannot hold them.
  std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "order = f.getGlyphOrder()\n"
      "print(f['hhea'].numberOfHMetrics)\n"
      "print(' '.join(str(f['hmtx'][g][0]) for g in order))\n"
      "print(' '.join('%d:%d' % (c, f.getGlyphID(g)) for c, g in sorted(f.getBestCmap().items())"
      " if c <= 0xFFFF))\n";
  auto result = run(std::string(kPython) + " -c " + shellQuote(script) + " " +
                    shellQuote((testing::sourceDir() / "assets" / "fonts" / GetParam()).string()));
  ASSERT_EQ(result.status, 0) << result.output;
  std::istringstream lines(result.output);
  std::string numHMetrics, advances, mappings;
  std::getline(lines, numHMetrics);
  std::getline(lines, advances);
  std::getline(lines, mappings);

  EXPECT_EQ(s.numHMetrics, std::stoi(numHMetrics));
  std::istringstream adv(advances);
  std::vector<uint16_t> expected;
  for (int a; adv >> a;)
    expected.push_back(static_cast<uint16_t>(a));
  EXPECT_EQ(s.hmtx, expected);

  std::istringstream maps(mappings);
  std::size_t count = 0;
  for (std::string m; maps >> m; ++count) {
    auto colon = m.find(':');
    char32_t cp = static_cast<char32_t>(std::stoul(m.substr(0, colon)));
    ASSERT_TRUE(s.cmap.contains(cp)) << m;
    EXPECT_EQ(s.cmap.at(cp), std::stoul(m.substr(colon + 1))) << m;
  }
  // The loop shows that no mapping is missing; the equal count shows that none is extra.
  EXPECT_EQ(s.cmap.size(), count);
}

TEST_P(ShaperOnInter, TextIsPlacedAtTheSumOfPlainAdvances) {
  Shaper s = parseShaper(readFace(GetParam()));
  auto width = [&](const char* t) { return s.ShapeWidth(t, 10); };
  for (const char* pair : {"AV", "To", "Yo", "fi", "ff"}) {
    std::string first(1, pair[0]), second(1, pair[1]);
    EXPECT_DOUBLE_EQ(width(pair), width(first.c_str()) + width(second.c_str())) << pair;
  }
  auto runs = s.Shape("fi", 10);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "f");

  auto emoji = s.Shape("\xF0\x9F\x98\x80", 10);
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_EQ(emoji[0].gid, 0);
  EXPECT_DOUBLE_EQ(emoji[0].advance, s.advance(0) * 10.0 / 2048);

  std::string line =
      "Penawaran Harga \xE2\x80\x93 Jl. Raya Bekasi Km. 21 \xE2\x80\xA2 Rp 5.153.341";
  runs = s.Shape(line, 9);
  double sum = 0;
  for (const GlyphRun& r : runs) {
    EXPECT_NE(r.gid, 0) << r.text;
    EXPECT_DOUBLE_EQ(r.dx, sum) << r.text;
    sum += r.advance;
  }
  EXPECT_DOUBLE_EQ(s.ShapeWidth(line, 9), runs.back().dx + runs.back().advance);
}

INSTANTIATE_TEST_SUITE_P(Faces, ShaperOnInter,
                         ::testing::Values("inter-medium.ttf", "inter-bold.ttf",
                                           "inter-italic.ttf"),
                         [](const auto& info) {
                           // Test names cannot hold the hyphen or the dot, so the file name is cut
                           // down: inter-medium.ttf has 16 characters, and 16 - 10 = 6 of them
                           // from position 6 give "medium".
                           std::string name = info.param;
                           return name.substr(6, name.size() - 10);  // "inter-" ... ".ttf"
                         });

}  // namespace
}  // namespace nolt::font
