/*
 * Glyph widths in the CID fonts of a finished PDF are replaced by the exact advances of the face.
 * The work is layered: widenWidthsArray edits the /W array in one font's text, repairWidths picks
 * the table for that font and also sets /DW, and fixGlyphWidths does this for a whole document and
 * returns a new file. The first tests use font text written by hand; the last one takes a file
 * from the real writer through the pass and checks it with qpdf.
 */
#include "post/widths.h"

#include <regex>

#include <gtest/gtest.h>

#include "minipdf.h"
#include "pdf/writer.h"
#include "post/pdfobject.h"
#include "testing.h"
#include "tools.h"

namespace nolt::post {
namespace {

// In /W a glyph number is followed by the widths of consecutive glyphs: glyph 3 is 280 wide, 36 is
// 686 and 37 is 600.
const std::string kCidFont =
    "\n<< /Type /Font /Subtype /CIDFontType2 /BaseFont /inter /DW 280 /W [ 3 [280] 36 [686 "
    "600] ] >>\n";

TEST(WidthsArray, RewritesOnlyWidthsThatDiffer) {
  AdvanceTable table{{3, 280.27344}, {36, 686.52344}, {37, 600}};
  // Glyphs 3 and 36 differ from the table and get five decimals. Glyph 37 already equals its 600
  // and keeps its short form.
  auto [body, changed] = widenWidthsArray(kCidFont, table);
  EXPECT_TRUE(changed);
  EXPECT_EQ(body,
            "\n<< /Type /Font /Subtype /CIDFontType2 /BaseFont /inter /DW 280 /W [ 3 [ 280.27344 "
            "] 36 [ 686.52344 600 ] ] >>\n");

  // No change is reported: glyph 3 agrees, 36 and 37 have no entry in the table and keep their
  // widths, and 99 does not occur in the array.
  auto [same, none] = widenWidthsArray(kCidFont, AdvanceTable{{3, 280}, {99, 1}});
  EXPECT_FALSE(none);
  // An array that never closes is handed back as it came, not half rewritten.
  auto [open, unclosed] = widenWidthsArray("/W [ 3 [280 ", table);
  EXPECT_FALSE(unclosed);
  EXPECT_EQ(open, "/W [ 3 [280 ");
}

TEST(WidthsArray, RepairPicksTheFaceByBaseFontAndSetsTheDefaultWidth) {
  // Entry 0 supplies the default width, so /DW 280 becomes 600.50000.
  AdvanceTables tables{{"inter", {{0, 600.5}, {3, 280.27344}, {36, 686}, {37, 600}}}};
  auto [body, changed] = repairWidths(kCidFont, tables);
  EXPECT_TRUE(changed);
  EXPECT_NE(body.find("/DW 600.50000 /W [ 3 [ 280.27344 ] 36 [ 686 600 ] ]"), std::string::npos)
      << body;

  // Each case takes away one condition for the repair: a known family, the CID subtype, or a base
  // font name.
  struct Case {
    const char* name;
    std::string body;
  } untouched[] = {
      {"other family", std::regex_replace(kCidFont, std::regex("/inter"), "/helv")},
      {"not a CID font", std::regex_replace(kCidFont, std::regex("CIDFontType2"), "TrueType")},
      {"no base font", std::regex_replace(kCidFont, std::regex("/BaseFont /inter"), "")},
  };
  for (const auto& c : untouched) {
    auto [b, ch] = repairWidths(c.body, tables);
    EXPECT_FALSE(ch) << c.name;
    EXPECT_EQ(b, c.body) << c.name;
  }
}

TEST(WidthsArray, RepairTakesTheFirstNamedBaseFontAndEveryNumericDefaultWidth) {
  AdvanceTables tables{{"inter", {{0, 600.5}, {3, 280.27344}}}};
  // A "/BaseFont /" without a name is passed over; "/DW" without digits is left as it is.
  auto [body, changed] = repairWidths(
      "<< /Subtype /CIDFontType2 /BaseFont / /BaseFont /inter-x /DW /DW 280 /W [ 3 [280] ] "
      "/DW 7 >>",
      tables);
  EXPECT_TRUE(changed);
  EXPECT_EQ(body,
            "<< /Subtype /CIDFontType2 /BaseFont / /BaseFont /inter-x /DW /DW 600.50000 "
            "/W [ 3 [ 280.27344 ] ] /DW 600.50000 >>");
}

TEST(FixGlyphWidths, DocumentWithoutCidFontsComesBackUnchanged) {
  std::string pdf = testpdf::onePage("q Q");
  auto out = fixGlyphWidths(pdf, {{"inter", {{1, 2}}}});
  ASSERT_OK(out);
  EXPECT_EQ(*out, pdf);
  // The table is read before any font is looked at, so its error comes through unchanged.
  EXPECT_EQ(fixGlyphWidths("no table", {}).error().message(), "gradient: no xref table");
}

// After the pass, the width a reader sees for every glyph drawn is the face's exact advance
// to five decimals, and the rebuilt file still passes qpdf.
TEST(FixGlyphWidths, WriterFontsGetExactAdvances) {
  auto bytes = pdftest::readFace("inter-medium.ttf");
  auto face = pdf::ParseTrueType(bytes);
  ASSERT_OK(face);
  pdf::Writer w;
  ASSERT_OK(w.RegisterFace("inter", *face, bytes));
  ASSERT_OK(w.BeginPage(595.91998, 841.91998));
  std::string text = "Rp 1.234.567,89 Total";
  ASSERT_OK(w.Text(text, 10, 10, "inter", 10, {}));
  ASSERT_OK(w.EndPage());
  auto doc = w.Close();
  ASSERT_OK(doc);

  AdvanceTable table;
  for (uint16_t g = 0; g < face->numGlyphs; g++)
    table[g] = face->advanceThousandths(g);
  // The document uses only "inter"; an empty table for a face it does not hold must not disturb
  // the pass.
  auto fixed = fixGlyphWidths(*doc, {{"inter", table}, {"interb", {}}});
  ASSERT_OK(fixed);

  std::smatch m;
  // The match needs /DW right before /W and /W last in the dictionary. The inner arrays end in "]"
  // as well, so only "] >>" marks the end of the outer one.
  ASSERT_TRUE(std::regex_search(*fixed, m, std::regex(R"(/DW (\S+) /W \[ (.*?) \] >>)")));
  EXPECT_EQ(m[1], fmt::format("{:.5f}", table[0]));
  std::map<uint16_t, std::string> seen;
  std::string arr = m[2];
  std::regex run(R"((\d+) \[ ([^\]]*)\])");
  // Unpacks each run into single glyphs by counting up from its first number: "36 [ 686 600 ]"
  // gives 36 and 37.
  for (std::sregex_iterator it(arr.begin(), arr.end(), run), end; it != end; ++it) {
    auto g = static_cast<uint16_t>(std::stoi((*it)[1]));
    std::istringstream widths((*it)[2]);
    for (std::string wtext; widths >> wtext; g++)
      seen[g] = wtext;
  }
  for (char c : text) {
    uint16_t g = face->glyphIndex(static_cast<unsigned char>(c));
    ASSERT_TRUE(seen.contains(g)) << c;
    double exact = table[g];
    // Whole advances stay integers, such as 280, and others carry five decimals, such as
    // 280.27344.
    std::string want = exact == std::floor(exact) ? fmt::format("{}", static_cast<int>(exact))
                                                  : fmt::format("{:.5f}", exact);
    EXPECT_EQ(seen[g], want) << c;
  }

  auto t = parseXrefOffsets(*fixed);
  ASSERT_OK(t);
  // Longer widths shift the objects behind them, so each new offset must still lead to an object.
  for (auto [n, off] : *t)
    EXPECT_TRUE(objectBody(*fixed, off).has_value()) << n;
  nolt::testing::TempDir dir;
  pdftest::writeFile(dir.path() / "w.pdf", *fixed);
  auto check = pdftest::runTool("qpdf --check '" + (dir.path() / "w.pdf").string() + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
}  // namespace nolt::post
