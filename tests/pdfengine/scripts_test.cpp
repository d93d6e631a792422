// Names in scripts Inter does not draw, judged on the finished document by outside readers:
// pdftotext and pdf.js for the text a customer copies out, qpdf and fontTools for the embedded
// faces and the glyphs drawn, mutool for where each character lands, pdftoppm for the ink.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "fixture.h"
#include "pdfengine/convert.h"
#include "pdfengine/renderer.h"
#include "testing.h"
#include "tools.h"
#include "util/utf8.h"

namespace nolt::pdfengine {
namespace {

using enginetest::engine;
using json = nlohmann::json;
using pdftest::Word;

std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// pdf.js from npm, where scripts/setup installs it (tests/js; NOLT_PDFJS names another copy).
std::filesystem::path pdfjsDir() {
  if (const char* dir = std::getenv("NOLT_PDFJS")) return dir;
  return testing::sourceDir() / "tests/js/node_modules/pdfjs-dist";
}

// `text` without the direction marks and embeddings a reader adds around right-to-left words.
std::string withoutMarks(const std::string& text) {
  std::string out;
  for (char32_t c : utf8::decodeAll(text)) {
    if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)) continue;
    utf8::append(out, c);
  }
  return out;
}

// Whether every character of `word` occurs in `name`.
bool madeOf(const std::string& word, const std::string& name) {
  std::u32string n = utf8::decodeAll(name);
  for (char32_t c : utf8::decodeAll(word))
    if (n.find(c) == std::u32string::npos) return false;
  return true;
}

class Scripts : public ::testing::Test {
 public:
  std::filesystem::path render(const render::Input& in, const std::string& name = "doc.pdf") {
    auto pdf = engine().Render(engineInput(in));
    EXPECT_OK(pdf);
    auto path = dir_.path() / name;
    pdftest::writeFile(path, pdf ? *pdf : std::string());
    enginetest::keepForALook(path, name);
    return path;
  }

  static json check(const std::string& args) {
    auto run = pdftest::runTool(
        "/usr/bin/python3 " +
        quoted((testing::sourceDir() / "tests/pdfengine/scripts_check.py").string()) + " " + args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.exitCode == 0 ? json::parse(run.output, nullptr, false) : json();
  }

  // The page's text in pdftotext's reading order, which resolves right-to-left lines.
  static std::string readingText(const std::filesystem::path& pdf) {
    auto run = pdftest::runTool("pdftotext -f 1 -l 1 " + quoted(pdf.string()) + " -");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return withoutMarks(run.output);
  }

  static std::string pdfjsText(const std::filesystem::path& pdf) {
    auto run = pdftest::runTool(
        "node " + quoted((testing::sourceDir() / "tests/pdfengine/pdfjs_text.mjs").string()) + " " +
        quoted(pdfjsDir().string()) + " " + quoted(pdf.string()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
  }

  testing::TempDir dir_;
};

struct NameCase {
  const char* label;
  std::string name;
  const char* family;  // the fallback face the name is drawn in (bold, as names are)
  const char* source;  // that face's file under assets/fonts
  // A number inside right-to-left text: pdf.js drops the spaces where the direction changes, and
  // pdftotext, which takes a page of Latin text as left to right, keeps the words' visual order
  // around the number; each word still reads in logical order.
  bool number = false;
};

const NameCase kNames[] = {
    {"Chinese", "陈氏贸易有限公司", "droidsans", "droid-sans-fallback.ttf"},
    {"Japanese", "田中ソリューションズ株式会社", "droidsans", "droid-sans-fallback.ttf"},
    {"Korean", "김민수 무역상사", "nanumsquareb", "nanum-square-bold.ttf"},
    {"Arabic", "مؤسسة الأمل للتجارة", "notoarabicb", "noto-sans-arabic-bold.ttf"},
    {"Hebrew", "שלמה כהן", "notohebrewb", "noto-sans-hebrew-bold.ttf"},
    {"HebrewAndDigits", "חנות 2024 בעמ", "notohebrewb", "noto-sans-hebrew-bold.ttf", true},
};

// Each name copies out whole and in logical order, is drawn in its own face embedded small,
// and puts ink on the page where pdftotext finds it.
TEST_F(Scripts, NamesCopyOutInLogicalOrderFromSmallSubsets) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.label);
    render::Input in = enginetest::referenceInput();
    in.RecipientName = c.name;
    auto path = render(in, std::string(c.label) + ".pdf");

    const std::string pdftotext = readingText(path), pdfjs = pdfjsText(path);
    if (!c.number) {
      EXPECT_NE(pdftotext.find(c.name), std::string::npos) << pdftotext;
      EXPECT_NE(pdfjs.find(c.name), std::string::npos) << pdfjs;
    } else {
      std::string joined = c.name;
      std::erase(joined, ' ');
      EXPECT_NE(pdfjs.find(joined), std::string::npos) << pdfjs;
      for (std::size_t at = 0, end; at < c.name.size(); at = end + 1) {
        end = std::min(c.name.find(' ', at), c.name.size());
        std::string word = c.name.substr(at, end - at);
        EXPECT_NE(pdftotext.find(word), std::string::npos) << word << " in " << pdftotext;
      }
    }

    json fonts = check("fonts " + quoted(path.string()));
    bool found = false;
    for (const json& f : fonts) {
      EXPECT_EQ(f["zeros"], 0) << f["name"] << " draws the missing glyph";
      EXPECT_EQ(f["nulls"], 0) << f["name"] << " maps a glyph to U+0000";
      EXPECT_TRUE(f["unmapped"].empty()) << f["name"] << " has glyphs without characters";
      if (f["name"] != c.family) continue;
      found = true;
      // Only the glyphs drawn and glyph 0: a name of a dozen letters is a few kilobytes.
      EXPECT_LE(f["glyphs"].get<int>(), 30) << f["name"];
      EXPECT_LT(f["bytes"].get<int>(), 16 * 1024) << f["name"];
    }
    EXPECT_TRUE(found) << c.family << " is not embedded: " << fonts.dump();
    // pdffonts: every face embedded as a subset, each with a ToUnicode map; fontTools above
    // showed them cut to the glyphs drawn.
    auto listing = pdftest::runTool("pdffonts " + quoted(path.string()));
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    int listed = 0;
    for (std::size_t at = listing.output.find("\n", listing.output.find("-----"));
         at != std::string::npos; at = listing.output.find('\n', at + 1)) {
      std::string line = listing.output.substr(at + 1, listing.output.find('\n', at + 1) - at - 1);
      if (line.empty()) continue;
      ++listed;
      // name, type (two words), encoding, then emb, sub (a name behind a subset tag), uni.
      std::istringstream fields(line);
      std::string name, cid, truetype, encoding, emb, sub, uni;
      fields >> name >> cid >> truetype >> encoding >> emb >> sub >> uni;
      EXPECT_EQ(encoding, "Identity-H") << line;
      EXPECT_EQ(emb, "yes") << line;
      EXPECT_EQ(sub, "yes") << line;
      EXPECT_EQ(uni, "yes") << line;
    }
    EXPECT_EQ(listed, static_cast<int>(fonts.size())) << listing.output;

    // The name's words, as pdftotext places them, carry ink.
    double x0 = 1e9, y0 = 1e9, x1 = 0, y1 = 0;
    for (const Word& w : pdftest::words(path)) {
      std::string text = withoutMarks(w.text);
      if (w.page != 1 || text.empty() || !madeOf(text, c.name) ||
          static_cast<unsigned char>(text[0]) < 0x80) {
        continue;
      }
      x0 = std::min(x0, w.xMin), y0 = std::min(y0, w.yMin);
      x1 = std::max(x1, w.xMax), y1 = std::max(y1, w.yMax);
    }
    ASSERT_LT(x0, x1) << "no word of the name was found";
    auto area = pdftest::renderArea(path, 144, 1, x0, y0, x1 - x0, y1 - y0);
    int ink = 0, total = 0;
    for (double y = y0; y < y1; y += 0.5) {
      for (double x = x0; x < x1; x += 0.5) {
        pdftest::Rgb p = area.at(x, y);
        ++total;
        ink += p.r + p.g + p.b < 3 * 128;
      }
    }
    EXPECT_GT(ink, total / 20) << "ink " << ink << " of " << total;
  }
}

// Arabic letters take their joined forms: the glyphs drawn are not the letters' own (isolated)
// glyphs of the face.
TEST_F(Scripts, ArabicLettersAreJoined) {
  const NameCase& arabic = kNames[3];
  render::Input in = enginetest::referenceInput();
  in.RecipientName = arabic.name;
  auto path = render(in);
  json shaped =
      check(fmt::format("shaped {} {} {} {}", quoted(path.string()), arabic.family,
                        quoted((testing::sourceDir() / "assets/fonts" / arabic.source).string()),
                        quoted(arabic.name)));
  ASSERT_TRUE(shaped.is_object());
  EXPECT_GE(shaped["drawn"].get<int>(), 12);
  EXPECT_LE(shaped["nominal"].get<int>() * 2, shaped["drawn"].get<int>()) << shaped.dump();
}

// Right to left: the first character of a Hebrew name is drawn right-most, and numbers inside
// it keep their own left-to-right order; the Hebrew face and Inter's digits share one baseline.
TEST_F(Scripts, HebrewRunsRightToLeftAndItsNumbersLeftToRight) {
  for (const NameCase& c : {kNames[4], kNames[5]}) {
    SCOPED_TRACE(c.label);
    render::Input in = enginetest::referenceInput();
    in.RecipientName = c.name;
    auto path = render(in);
    json order = check(fmt::format("order {} {}", quoted(path.string()), quoted(c.name)));
    ASSERT_TRUE(order.is_object());
    std::vector<double> xs = order["x"].get<std::vector<double>>();
    std::u32string name = utf8::decodeAll(c.name);
    ASSERT_EQ(xs.size(), name.size()) << order.dump();
    EXPECT_EQ(xs.front(), *std::max_element(xs.begin(), xs.end()));
    for (double y : order["y"].get<std::vector<double>>())
      EXPECT_EQ(y, order["y"][0].get<double>());
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
      if (name[i] >= U'0' && name[i] <= U'9' && name[i + 1] >= U'0' && name[i + 1] <= U'9') {
        EXPECT_LT(xs[i], xs[i + 1]) << "digit " << i;
      }
    }
  }
}

// A Chinese description has no spaces to break at: it wraps between characters, every line
// inside the description column.
TEST_F(Scripts, LongChineseDescriptionWrapsInsideItsColumn) {
  render::Input in = enginetest::referenceInput();
  std::string desc;
  for (int i = 0; i < 6; ++i)
    desc += "不锈钢离心泵及其配套电机控制柜安装调试服务";
  in.Items[0].DisplayDesc = "Pompa " + desc;
  auto path = render(in);
  const double qtyX = 56.25 + 0.75 * 245;  // the description column ends at the Qty column
  std::set<double> lines;
  std::string drawn;
  for (const Word& w : pdftest::words(path)) {
    if (w.text.find("\xE6") == std::string::npos && w.text.find("\xE7") == std::string::npos &&
        w.text.find("\xE9") == std::string::npos && w.text.find("\xE8") == std::string::npos) {
      continue;
    }
    lines.insert(w.yMin);
    drawn += w.text;
    EXPECT_LE(w.xMax, qtyX + 0.01) << w.text;
  }
  EXPECT_GE(lines.size(), 4u);
  EXPECT_EQ(drawn, desc);
}

// Characters no bundled face has are still named for the warning and drawn as a visible box;
// they cost the document no whole face.
TEST_F(Scripts, EmojiIsNamedAndKeepsTheDocumentSmall) {
  render::Input in = enginetest::referenceInput();
  in.RecipientName = "Toko Roket \U0001F680";
  auto warned = NewRenderer()->Unshowable(in);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].field, "recipient name");
  EXPECT_EQ(warned[0].characters, std::vector<char32_t>{U'\U0001F680'});
  auto path = render(in);
  // A whole Inter face would add about 150 KB; the box adds one glyph to the subset.
  in.RecipientName = "Toko Roket";
  auto without = render(in, "without.pdf");
  EXPECT_LT(std::filesystem::file_size(path), std::filesystem::file_size(without) + 1024);
  EXPECT_LT(std::filesystem::file_size(path), 48u * 1024);
  for (const json& f : check("fonts " + quoted(path.string())))
    EXPECT_EQ(f["zeros"], 0) << f["name"] << " draws the missing glyph";
}

}  // namespace
}  // namespace nolt::pdfengine
