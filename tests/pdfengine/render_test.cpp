// Whole documents through Engine::Render and the process-wide renderer, judged by outside
// readers: qpdf, pdffonts, pdftotext, ots-sanitize, and pixels of pages rasterised by pdftoppm.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "faces.h"
#include "fixture.h"
#include "pdfengine/compose.h"
#include "pdfengine/convert.h"
#include "pdfengine/metrics.h"
#include "pdfengine/renderer.h"
#include "post/pdfobject.h"
#include "testing.h"
#include "tools.h"
#include "vocab/labels.h"

namespace nolt::pdfengine {
namespace {

using enginetest::engine;
using pdftest::hex;
using pdftest::near;
using pdftest::Rgb;
using pdftest::show;

constexpr int kDpi = 288;  // 4 pixels per point: resolves a quarter point

// GoogleTest makes a new fixture object for each test, so each gets its own dir_ and the default
// file name cannot clash between tests. Two renders within one test need different names, or the
// second overwrites the first.
class Render : public ::testing::Test {
 protected:
  // Renders, writes the file and checks it with qpdf; the path of the written file.
  std::filesystem::path render(const Input& in, const char* name = "doc.pdf") {
    // Uses EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed
    // render an empty file is written, so qpdf reports a failure as well and the caller still gets
    // a path.
    auto pdf = engine().Render(in);
    EXPECT_OK(pdf);
    auto path = dir_.path() / name;
    pdftest::writeFile(path, pdf ? *pdf : std::string());
    auto check = pdftest::runTool("qpdf --check '" + path.string() + "'");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    enginetest::keepForALook(path, name);
    return path;
  }

  // Every pixel at the given points of a page; a point is (x, y) in page points.
  void expectColour(const pdftest::Raster& r, double x, double y, Rgb want, const char* what) {
    // One pixel is sampled. At 288 dpi a coordinate is multiplied by 4 and cut to a whole pixel,
    // so x = 56.25 reads column 225. The comparison goes through near(), not exact equality.
    Rgb got = r.at(static_cast<uint32_t>(x * kDpi / 72), static_cast<uint32_t>(y * kDpi / 72));
    EXPECT_TRUE(near(got, want)) << what << " at (" << x << ", " << y << "): " << show(got)
                                 << " want " << show(want);
  }

  testing::TempDir dir_;
};

TEST_F(Render, ReferenceQuotationPassesTheReaders) {
  auto path = render(engineInput(enginetest::referenceInput()));
  // The verification block, kept the QR card's room, opens a second page.
  EXPECT_EQ(enginetest::pageCount(path), 2);

  // Only the faces drawn are embedded, as CID TrueType; no italic text here.
  auto fonts = pdftest::runTool("pdffonts '" + path.string() + "'");
  ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
  // The trailing space matters: "inter" alone would also match "interb" and "interi", and the
  // check for the regular face would pass without it.
  EXPECT_NE(fonts.output.find("inter "), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("interb "), std::string::npos) << fonts.output;
  EXPECT_EQ(fonts.output.find("interi"), std::string::npos) << fonts.output;
  // The last three columns are pdffonts' emb, sub and uni flags. Embedding and the Unicode map
  // must be "yes"; the sub flag may be anything, because the size check below judges the
  // subsetting.
  std::regex row(R"((inter\w*)\s+CID TrueType\s+Identity-H\s+yes\s+\w+\s+yes)");
  auto rows = std::distance(std::sregex_iterator(fonts.output.begin(), fonts.output.end(), row),
                            std::sregex_iterator());
  EXPECT_EQ(rows, 2) << fonts.output;

  // The embedded fonts are subsets a strict font reader accepts.
  std::string pdf = testing::readFileOrEmpty(path);
  auto offsets = post::parseXrefOffsets(pdf);
  ASSERT_OK(offsets);
  int faces = 0;
  for (const auto& [num, offset] : *offsets) {
    auto body = post::objectBody(pdf, offset);
    // /Length1 is the key that an embedded TrueType program carries, so it picks the font files
    // out of the objects; the others are skipped. The count after the loop guards against a search
    // that matches nothing.
    if (!body || body->find("/Length1") == std::string_view::npos) continue;
    auto data = post::decodeStream(*body);
    ASSERT_OK(data);
    // The yardstick for both faces is the medium font file: a subset for one quotation should stay
    // under a quarter of it.
    EXPECT_LT(data->size(), pdftest::readFace("inter-medium.ttf").size() / 4);
    // The object number keeps the two faces in separate files.
    auto file = dir_.path() / fmt::format("face{}.ttf", num);
    pdftest::writeFile(file, *data);
    auto ots = pdftest::runTool("ots-sanitize '" + file.string() + "' '" + file.string() + ".out'");
    EXPECT_EQ(ots.exitCode, 0) << ots.output;
    ++faces;
  }
  EXPECT_EQ(faces, 2);

  // The texts in drawing order: letterhead, recipient, meta, subject, rows, terms, totals.
  std::string text = enginetest::pageText(path);
  std::size_t at = 0;
  for (const char* want : {"PT Nolt Teknik Indonesia", "Dr. A. Kelmar", "14 December 2026",
                           "Supply of panels", "Control panel", "IP65 enclosure", "Trauma system",
                           "Stretcher", "Foldable frame", "Installation", "90", "Rp4.887.000",
                           "Discount (5%)", "Rp5.153.341", "Verification code is added"}) {
    std::size_t found = text.find(want, at);
    EXPECT_NE(found, std::string::npos) << want << " missing or out of order in:\n" << text;
    // The search resumes where the last text was found, which is what enforces the order. After a
    // miss the position stays put, so one missing text does not make those after it fail too.
    if (found != std::string::npos) at = found;
  }
}

TEST_F(Render, GeometryOfTheFirstPage) {
  Input in = withEffectiveLabels(engineInput(enginetest::referenceInput()));
  // The sample points come from the same input and engine as the render, so they move with the
  // layout. The labels are made effective first because they are part of what is measured.
  Metrics m = derive(engine(), in);
  auto raster = pdftest::renderPage(render(in), kDpi);
  const auto& pal = engine().pal();
  Rgb white{255, 255, 255};

  // The ribbon runs from Deep to Accent.
  expectColour(raster, m.cardX + 1.5, m.cardY + 4.5, hex(pal.Deep), "ribbon start");
  expectColour(raster, m.cardX + m.cardW - 1.5, m.cardY + 4.5, hex(pal.Accent), "ribbon end");
  // Card edges, and nothing painted outside the card.
  expectColour(raster, m.cardX + 0.375, 400, hex(pal.Edge), "card left edge");
  expectColour(raster, m.cardX - 3, 400, white, "outside the card");
  // The subject band: Deep label column, its top-left corner clipped round.
  expectColour(raster, m.innerX + 4, m.subjectY + m.subjectH / 2, hex(pal.Deep), "subject label");
  expectColour(raster, m.innerX + 1.25, m.subjectY + 1.25, hex(pal.Paper), "subject corner");
  // The table head starts at tableTop, with rounded top corners.
  expectColour(raster, m.tableX + 20, m.tableTop + 0.5 + 2, hex(pal.Deep), "table head top");
  expectColour(raster, m.tableX + 20, m.tableTop - 1, white, "above the table head");
  expectColour(raster, m.tableX + 0.5, m.tableTop + 0.5, white, "table head corner");
  // The head is 36 pt high, so 35 is still inside it, and the rows start at 36.
  expectColour(raster, m.tableX + 20, m.tableTop + 35, hex(pal.Deep), "table head bottom");
  // Line 1 is not banded; line 2 (and its parts) are.
  double row1 = m.tableTop + 36 + 0.75 + 5;
  expectColour(raster, m.colX[colQty] + 3, row1, white, "line 1");
  double row2 = m.tableTop + 36 + 27.75 + 21.75 + 3;  // line 1's main row and its bullet row
  expectColour(raster, m.colX[colQty] + 3, row2, hex(pal.Surface), "line 2 title");
  expectColour(raster, m.colX[colQty] + 3, row2 + 27.75, hex(pal.Surface), "part of line 2");
}

TEST_F(Render, NoItemsShowTheHeadAlone) {
  Input in = withEffectiveLabels(engineInput(enginetest::referenceInput()));
  in.Items.clear();
  in.Note.clear();
  Metrics m = derive(engine(), in);
  auto raster = pdftest::renderPage(render(in), kDpi);
  const auto& pal = engine().pal();
  expectColour(raster, m.colX[colDesc] + 5, m.tableTop + 18, hex(pal.Deep), "head");
  expectColour(raster, m.tableX + 20, m.tableTop + 36 + 6, hex(pal.Paper), "gap under the head");
  // With no rows, the footer follows the 36 pt head after a 13.5 pt gap; the sample above it, 6 pt
  // below the head, falls in that gap.
  double footer = m.tableTop + 36 + 13.5;
  expectColour(raster, m.innerX + 20, footer + 3, hex(pal.Soft), "terms card");
  // The grand-total rule: Deep, 1.5 pt, after the sub-total, discount and PPN rows.
  double rule = footer + 11.25 + 3 * (11.9625 + 6);
  expectColour(raster, m.innerX + m.footerTncW + 10.5 + 30, rule + 0.75, hex(pal.Deep),
               "grand-total rule");
}

TEST_F(Render, FortyLinesBreakOntoContinuationPages) {
  // A one-line main row is 27.75 pt, so forty need at least 1110 pt, more than the 768 pt of an
  // empty continuation page. A second page is certain.
  auto path = render(enginetest::linesInput(40));
  int pages = enginetest::pageCount(path);
  ASSERT_GE(pages, 2);
  std::string first = enginetest::pageText(path, 1), second = enginetest::pageText(path, 2);
  EXPECT_NE(first.find("Unit Price IDR"), std::string::npos);
  EXPECT_EQ(second.find("Unit Price IDR"), std::string::npos) << "head repeated";
  EXPECT_NE(first.find("Line 001"), std::string::npos);
  // Which page a given line lands on is left open; the loop asks that no line is lost at a break.
  std::string all = enginetest::pageText(path);
  for (int i = 1; i <= 40; ++i) {
    EXPECT_NE(all.find(fmt::format("Line {:03} valve", i)), std::string::npos) << i;
  }
  // The continuation page's rows start at the card's top, with no head above them.
  auto raster = pdftest::renderPage(path, kDpi, 2);
  Metrics m = derive(engine(), withEffectiveLabels(enginetest::linesInput(40)));
  expectColour(raster, m.tableX + 0.375, 37.5 + 5, hex(engine().pal().Rule), "row edge at top");
}

TEST_F(Render, PackagesNotesAndStylesOfText) {
  Input in = withEffectiveLabels(engineInput(enginetest::referenceInput()));
  // The starred and underscored words call for the italic face, which the reference quotation does
  // not embed. The numbered list starts at 12, and its second entry is long enough to wrap.
  in.Note =
      "**Delivery** terms apply to *every* item listed below.\n\n"
      "- Installation by the customer's own crew, supervised by our field engineer on site for "
      "the whole commissioning period\n- _Spare parts_ for two years\n\n"
      "12. Twelfth condition\n13. Thirteenth condition, which is long enough to wrap onto a "
      "second line of the note card without any trouble at all\n\nClosing words.";
  in.Items[0].DescLines = {{"1.1", "IP65 enclosure"}, {"1.2", "Door switch"}, {"1.3", "Lamp"}};
  // A copy of the package with prices hidden, so one document holds an ordinary line and both
  // package forms.
  Item unpriced = in.Items[1];
  unpriced.No = 3;
  unpriced.Package->ShowPrices = false;
  in.Items.push_back(unpriced);
  auto path = render(in);
  auto fonts = pdftest::runTool("pdffonts '" + path.string() + "'");
  EXPECT_NE(fonts.output.find("interi "), std::string::npos) << fonts.output;
  std::string text = enginetest::pageText(path);
  for (const char* want :
       {"Door switch", "Spare parts", "12.", "13.", "Thirteenth", "Closing words"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want;
  }
}

TEST_F(Render, ForeignCurrencyColoursLabelsAndUncoveredText) {
  render::Input r = enginetest::referenceInput();
  r.Currency = "USD";
  r.Theme = {"#004D40", "#00897B", "#E0F2F1", "#102020"};
  r.Labels.DocTitle = "PENAWARAN";
  r.Labels.ColumnTotal = "Jumlah";
  r.Subject = "Pompa 🚀 dan 水 pipa";
  r.DisplayGrandTotal = "5,153.34";
  // WithTheme gives a separate engine and leaves the shared one as it was for the other tests. The
  // fixture's render() always uses the shared engine, so this test writes and checks its file
  // itself.
  auto themed = engine().WithTheme({r.Theme.Deep, r.Theme.Accent, r.Theme.Soft, r.Theme.Ink});
  Input in = withEffectiveLabels(engineInput(r));
  auto pdf = themed.Render(in);
  ASSERT_OK(pdf);
  auto path = dir_.path() / "usd.pdf";
  pdftest::writeFile(path, *pdf);
  EXPECT_EQ(pdftest::runTool("qpdf --check '" + path.string() + "'").exitCode, 0);
  std::string text = enginetest::pageText(path);
  // The currency code is appended to a custom column label as well, and the grand total gets "$"
  // where the reference has "Rp".
  EXPECT_NE(text.find("Jumlah USD"), std::string::npos) << text;
  EXPECT_NE(text.find("$5,153.34"), std::string::npos) << text;
  // Measured with the themed engine that drew the page. For the emoji and the Chinese character in
  // the subject, the test asks that the render succeeds and the file is valid.
  Metrics m = derive(themed, in);
  auto raster = pdftest::renderPage(path, kDpi);
  expectColour(raster, m.colX[colDesc] + 5, m.tableTop + 18, hex("#004D40"), "themed head");
}

TEST_F(Render, SameInputSameBytes) {
  Input in = engineInput(enginetest::referenceInput());
  // Equal bytes need a file in which nothing varies from call to call, such as a creation time or
  // a random identifier.
  auto a = engine().Render(in), b = engine().Render(in);
  ASSERT_OK(a);
  ASSERT_OK(b);
  EXPECT_EQ(*a, *b);
}

// A main row of 48 description lines and 14 one-line bullets is exactly 768 pt: the room of an
// empty continuation page.
Input exactFitInput() {
  Input in = enginetest::linesInput(2);
  std::string desc;
  // Each segment has no spaces and sits on a line of its own. 48 + 14 lines of 15.4 px, 6 px
  // before the bullets and 3 px for each make 1002.8, floored to 1002; 15 + 751.5 + 1.5 = 768 pt.
  // The trailing space lets a test append further segments.
  for (int i = 0; i < 48; ++i)
    desc += fmt::format("Segment{:02}-of-a-long-row ", i);
  in.Items[1].DescMain = desc;
  for (int i = 0; i < 14; ++i)
    in.Items[1].SubItems.push_back(fmt::format("Bullet{:02}", i));
  return withEffectiveLabels(in);
}

TEST_F(Render, RowThatFillsAnEmptyPageExactly) {
  Input in = exactFitInput();
  Metrics m = derive(engine(), in);
  auto rows = measureRows(engine(), in, m);
  // The page checks below mean something only at exactly 48 lines and 768 pt, so a change in font
  // or column width stops the test here.
  ASSERT_EQ(rows[1].lines.size(), 48u) << "fixture: one segment per line";
  ASSERT_DOUBLE_EQ(rows[1].height, 768);
  auto path = render(in);
  EXPECT_EQ(enginetest::pageCount(path), 3);
  std::string second = enginetest::pageText(path, 2);
  EXPECT_NE(second.find("Segment00"), std::string::npos);
  EXPECT_NE(second.find("Bullet13"), std::string::npos);
  EXPECT_EQ(enginetest::pageText(path, 1).find("Segment"), std::string::npos);
}

TEST_F(Render, TallRowIsSplitAcrossPages) {
  Input in = exactFitInput();
  in.Items[1].DescMain += "Segment48-of-a-long-row Segment49-of-a-long-row";
  auto path = render(in);
  ASSERT_GE(enginetest::pageCount(path), 2);
  std::string first = enginetest::pageText(path, 1), second = enginetest::pageText(path, 2);
  // The first fragment shows the figures; the rest shows only description and bullets.
  EXPECT_NE(first.find("Segment00"), std::string::npos);
  EXPECT_NE(second.find("Segment49"), std::string::npos);
  EXPECT_NE(second.find("Bullet13"), std::string::npos);
  EXPECT_EQ(first.find("Bullet00"), std::string::npos) << "bullets after cut lines";
  EXPECT_EQ(second.find("237500"), std::string::npos) << "figures repeated";
  EXPECT_NE(first.find("237500"), std::string::npos);
}

TEST(Renderer, ActiveRendersTheReferenceQuotation) {
  EXPECT_EQ(pdfengine::ActiveRenderer().Name(), "pdfengine");
  auto pdf = pdfengine::ActiveRenderer().Render(enginetest::referenceInput());
  ASSERT_OK(pdf);
  EXPECT_TRUE(pdf->starts_with("%PDF-1.4"));
  // The name is asked for again to show that the active renderer is still the same kind after a
  // render.
  EXPECT_EQ(pdfengine::ActiveRenderer().Name(), "pdfengine");
}

TEST(Renderer, FailedBuildIsRemembered) {
  auto fs = std::make_shared<render::MemoryFS>();
  static const std::vector<uint8_t> regular = pdftest::readFace("inter-medium.ttf");
  // The bold face is left out on purpose. The regular one loads, so the error has to name the bold
  // file, and the same font data can stand in for the italic.
  fs->Add(std::string(kRegularFaceName), regular);
  fs->Add(std::string(kItalicFaceName), regular);
  // A renderer of its own keeps the remembered failure away from the process-wide one that the
  // test above uses.
  auto r = pdfengine::NewRenderer();
  render::Input in = enginetest::referenceInput();
  in.Fonts = fs;
  const std::string want =
      "load render engine: load bold face \"assets/inter-bold.ttf\": open "
      "assets/inter-bold.ttf: file does not exist";
  // The first call fails on the incomplete set. The second gets all the faces and must still
  // return the same message, which shows that the result of the first build is kept, even when it
  // is an error.
  for (int call = 0; call < 2; ++call) {
    auto pdf = r->Render(in);
    ASSERT_FALSE(pdf);
    EXPECT_EQ(pdf.error().message(), want);
    in.Fonts = nolt::testing::assetFaces();  // a complete set later does not rebuild
  }
}

}  // namespace
}  // namespace nolt::pdfengine
