// The pieces behind the fallback faces: the bidirectional order of a line, the compact subset of a
// large face (judged by OTS and fontTools), and text measured and laid out across faces.
#include <gtest/gtest.h>

#include <set>

#include "font/bidi.h"
#include "font/chain.h"
#include "font/compact.h"
#include "font/fallback.h"
#include "font/hbshape.h"
#include "pdf/flate.h"
#include "pdf/truetype.h"
#include "testing.h"
#include "tools.h"
#include "util/utf8.h"

namespace nolt::font {
namespace {

using testfont::readFace;
using testfont::run;
using testfont::shellQuote;
using testfont::writeBytes;

// A face as the program carries it: its size, then zlib.
std::vector<uint8_t> pack(const std::vector<uint8_t>& face) {
  auto deflated =
      pdf::Deflate(std::string_view(reinterpret_cast<const char*>(face.data()), face.size()));
  EXPECT_TRUE(deflated.has_value());
  const auto n = static_cast<uint32_t>(face.size());
  std::vector<uint8_t> out;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(n >> shift));
  for (char c : deflated.value_or(std::string()))
    out.push_back(static_cast<uint8_t>(c));
  return out;
}

// The visual order of a line, as the characters drawn from left to right.
std::string visual(const std::string& text) {
  std::u32string cps = utf8::decodeAll(text);
  BidiLine line = bidiLine(cps);
  std::string out;
  for (uint32_t i : line.visualToLogical)
    utf8::append(out, cps[i]);
  return out;
}

TEST(Bidi, LinesComeInVisualOrderWithNumbersLeftToRight) {
  const std::pair<const char*, const char*> cases[] = {
      {"Pompa air", "Pompa air"},
      {"שלום", "םולש"},
      {"חנות 2024 בעמ", "מעב 2024 תונח"},
      {"PT שלום 12", "PT 12 םולש"},  // the number follows the Hebrew word it belongs to {"مؤسسة
                                     // 15", "15 ةسسؤم"}, {"", ""},
  };
  for (auto [logical, drawn] : cases)
    EXPECT_EQ(visual(logical), drawn) << logical;
  EXPECT_FALSE(hasRightToLeft(U"Pompa 陈氏 12"));
  EXPECT_TRUE(hasRightToLeft(U"a \u05D0"));
  EXPECT_EQ(mirrored(U'('), U')');
  EXPECT_EQ(mirrored(U'a'), U'a');
}

TEST(Inflate, DamagedOrOversizedFacesAreRefused) {
  std::vector<uint8_t> face = readFace("noto-sans-hebrew-regular.ttf");
  ASSERT_FALSE(face.empty());
  std::vector<uint8_t> packed = pack(face);
  auto back = inflateFace(packed);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, face);

  std::vector<uint8_t> wrongSize = packed;
  wrongSize[3] ^= 1;
  std::vector<uint8_t> huge = packed;
  huge[0] = 0x7F;
  std::vector<uint8_t> cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  for (const auto& bad : {wrongSize, huge, cut, std::vector<uint8_t>{0, 0}})
    EXPECT_FALSE(inflateFace(bad));
}

// Glyphs picked from a face, and the outline each should keep (composites flattened).
class Compact : public ::testing::Test {
 public:
  void SetUp() override {
    face = readFace("noto-sans-arabic-regular.ttf");
    ASSERT_FALSE(face.empty());
    shaping = HbFace::Open(face);
    ASSERT_TRUE(shaping);
  }

  std::vector<uint8_t> face;
  std::unique_ptr<HbFace> shaping;
  testing::TempDir dir;
};

// Alef with hamza is a composite in the source face: its components come along, renumbered.
TEST_F(Compact, KeepsTheDrawnGlyphsRenumberedAndPassesTheSanitizer) {
  std::set<uint16_t> glyphs;
  std::map<char32_t, uint16_t> nominal;
  for (char32_t c : std::u32string(U"\u0623\u0628\u0645")) {
    glyphs.insert(shaping->nominal(c));
    nominal[c] = shaping->nominal(c);
  }
  auto cut = compactSubset(face, glyphs, nominal);
  ASSERT_OK(cut);
  EXPECT_LT(cut->bytes.size(), 4096u);
  for (uint16_t g : glyphs)
    EXPECT_TRUE(cut->glyphs.contains(g));
  EXPECT_EQ(cut->glyphs.at(0), 0);
  auto parsed = pdf::ParseTrueType(cut->bytes);
  ASSERT_OK(parsed);
  EXPECT_EQ(parsed->numGlyphs, cut->glyphs.size());

  auto sub = dir.path() / "sub.ttf";
  writeBytes(sub, cut->bytes);
  auto ots = run("ots-sanitize " + shellQuote(sub.string()) + " " +
                 shellQuote((dir.path() / "clean.ttf").string()));
  EXPECT_EQ(ots.status, 0) << ots.output;

  // Every glyph kept has its source outline (composites flattened) and advance; the character
  // map leads each letter to its own glyph.
  std::string pairs;
  for (auto [from, to] : cut->glyphs)
    pairs += std::to_string(from) + ":" + std::to_string(to) + ",";
  auto check = run(
      "/usr/bin/python3 -c " +
      shellQuote("import sys\n"
                 "from fontTools.ttLib import TTFont\n"
                 "src, sub = TTFont(sys.argv[1]), TTFont(sys.argv[2])\n"
                 "for p in sys.argv[3].strip(',').split(','):\n"
                 "  a, b = (int(x) for x in p.split(':'))\n"
                 "  na, nb = src.getGlyphName(a), sub.getGlyphName(b)\n"
                 "  ca = src['glyf'][na].getCoordinates(src['glyf'])[0]\n"
                 "  cb = sub['glyf'][nb].getCoordinates(sub['glyf'])[0]\n"
                 "  assert list(ca) == list(cb), (a, b)\n"
                 "  assert src['hmtx'][na][0] == sub['hmtx'][nb][0], (a, b)\n"
                 "cm, scm = sub.getBestCmap(), src.getBestCmap()\n"
                 "for c in (0x623, 0x628, 0x645):\n"
                 "  assert sub['glyf'][cm[c]].getCoordinates(sub['glyf'])[0] == "
                 "src['glyf'][scm[c]].getCoordinates(src['glyf'])[0], hex(c)\n"
                 "print('ok')\n") +
      " " +
      shellQuote((testing::sourceDir() / "assets/fonts/noto-sans-arabic-regular.ttf").string()) +
      " " + shellQuote(sub.string()) + " " + shellQuote(pairs));
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(Compact, DamagedFacesFailWithAMessage) {
  std::vector<uint8_t> cut(face.begin(), face.begin() + 200);
  for (const auto& bad : {cut, std::vector<uint8_t>(64, 0)}) {
    auto sub = compactSubset(bad, {1, 2}, {});
    ASSERT_FALSE(sub);
    EXPECT_TRUE(sub.error().message().starts_with("subset: ")) << sub.error().message();
  }
}

// Text across Inter and the fallback faces measures as it is laid out for drawing.
class Chain : public ::testing::Test {
 public:
  void SetUp() override {
    inter = readFace("inter-medium.ttf");
    interShaper = parseShaper(inter);
    const char* files[] = {"noto-sans-arabic-regular.ttf", "noto-sans-arabic-bold.ttf",
                           "noto-sans-hebrew-regular.ttf", "noto-sans-hebrew-bold.ttf",
                           "droid-sans-fallback.ttf",      "nanum-square-regular.ttf",
                           "nanum-square-bold.ttf"};
    for (std::size_t i = 0; i < kFallbackCount; ++i) {
      packed[i] = pack(readFace(files[i]));
      fallbacks.Provide(static_cast<Fallback>(i), packed[i]);
    }
    chain = FaceChain(&interShaper, &fallbacks, false);
  }

  std::vector<uint8_t> inter;
  Shaper interShaper;
  std::array<std::vector<uint8_t>, kFallbackCount> packed;
  Fallbacks fallbacks;
  FaceChain chain;
};

TEST_F(Chain, MeasuredWidthIsTheLaidOutWidth) {
  const char* texts[] = {"Pompa air",   "PT 陈氏贸易", "שלמה כהן 12",
                         "مؤسسة الأمل", "김민수 (주)", "a\U0001F680b"};
  for (const char* t : texts) {
    LaidLine line = chain.Lay(t, 10, 0);
    EXPECT_NEAR(line.width, chain.ShapeWidth(t, 10), 1e-9) << t;
    std::size_t glyphs = 0;
    for (const LaidRun& r : line.runs)
      glyphs += r.glyphs.size();
    EXPECT_GT(glyphs, 0u) << t;
  }
  // Latin text is Inter's own measure, to the last bit.
  EXPECT_EQ(chain.ShapeWidth("Pompa air", 10), interShaper.ShapeWidth("Pompa air", 10));
  EXPECT_TRUE(chain.PrimaryOnly("Pompa\tair"));
  EXPECT_FALSE(chain.PrimaryOnly("陈"));
}

TEST_F(Chain, CharactersNoFaceHasAreInterBoxAndStillCopyOut) {
  EXPECT_FALSE(chain.Draws(U'\U0001F680'));
  EXPECT_TRUE(chain.Draws(U'\u05D0'));
  LaidLine line = chain.Lay("\U0001F680", 10, 0);
  ASSERT_EQ(line.runs.size(), 1u);
  EXPECT_FALSE(line.runs[0].face);
  ASSERT_EQ(line.runs[0].glyphs.size(), 1u);
  EXPECT_EQ(line.runs[0].glyphs[0].gid, interShaper.cmap.at(kReplacementBox));
  EXPECT_NE(line.runs[0].glyphs[0].gid, 0);
  EXPECT_EQ(line.runs[0].glyphs[0].text, "\U0001F680");
  EXPECT_EQ(line.runs[0].shaped, std::u32string(1, kReplacementBox));
}

// Each face's run keeps its own characters; a right-to-left run is drawn last character first,
// its runs listed in logical order so readers copy the line out in that order.
TEST_F(Chain, RunsAreListedLogicallyAndPlacedVisually) {
  LaidLine line = chain.Lay("חנות 2024", 10, 0);
  ASSERT_GE(line.runs.size(), 2u);
  EXPECT_EQ(line.runs[0].face, Fallback::HebrewRegular);
  EXPECT_FALSE(line.runs.back().face);
  // The Hebrew word, first in logical order, lies right of the number.
  EXPECT_GT(line.runs[0].glyphs.front().x, line.runs.back().glyphs.back().x);
  std::string hebrew;
  for (const LaidGlyph& g : line.runs[0].glyphs)
    hebrew.insert(0, g.text);
  EXPECT_EQ(hebrew, "חנות ");
}

}  // namespace
}  // namespace nolt::font
