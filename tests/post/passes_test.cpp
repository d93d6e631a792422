// Clipped fills and gradients: the string-level steps, then whole documents from the writer
// through every pass, judged by qpdf, poppler and a rendered page.
#include <regex>

#include <gtest/gtest.h>

#include "minipdf.h"
#include "pdf/writer.h"
#include "post/batch.h"
#include "post/clips.h"
#include "post/color.h"
#include "post/gradient.h"
#include "post/pdfobject.h"
#include "post/widths.h"
#include "testing.h"
#include "tools.h"

namespace nolt::post {
namespace {

// Checks the passes that turn placeholder boxes in a finished PDF into clipped fills and
// gradients. A box is drawn in a sentinel colour, and a pass later finds the fills of that colour
// in one page's content, in order, and rewrites them. The early tests compare exact strings from
// single steps; the later ones send documents from pdf::Writer through injectClippedFills,
// injectGradients and fixGlyphWidths, each taking the output of the one before, and hold injectAll
// to the same bytes as the passes in turn. Page indexes given to the passes start at 0.
constexpr Rgb kGradSent{0xFE, 0xFD, 0xFC};
// As PDF operands the two sentinels are 254, 253, 252 and 1, 2, 3 over 255, the 0.996078 and
// 0.003922 seen in the error texts.
constexpr Rgb kClipSent{0x01, 0x02, 0x03};
// Clips and gradients take the same kH as BeginPage to turn y from the top into PDF's y from the
// bottom; otherwise they would miss their boxes.
constexpr double kW = 595.91998, kH = 841.91998;

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
    n++;
  return n;
}

TEST(RoundedOutline, CornersAndClamping) {
  // y is measured down from the top of a page 841.92 high: the top edge is 841.92 - 10 = 831.92
  // and the bottom 841.92 - 30 = 811.92. Without radii there are straight lines only.
  std::string square = roundedOutline(10, 10, 100, 20, 0, 0, 0, 0, 841.92);
  EXPECT_EQ(square,
            "10.00000 831.92000 m\n110.00000 831.92000 l\n110.00000 811.92000 l\n"
            "10.00000 811.92000 l\n10.00000 831.92000 l\nh\n");

  // The top edge runs from 10 + 4 to 110 - 4. The first control point lies 0.5523 of the radius
  // further on, 106 + 2.2092 = 108.2092, the usual Bézier factor for a quarter circle.
  std::string round = roundedOutline(10, 10, 100, 20, 4, 4, 4, 4, 841.92);
  EXPECT_TRUE(
      round.starts_with("14.00000 831.92000 m\n106.00000 831.92000 l\n"
                        "108.20920 831.92000 110.00000 830.12920 110.00000 827.92000 c\n"))
      << round;
  EXPECT_EQ(count(round, " c\n"), 4);

  // Radii above half the height are cut to it: 10 here, so the first move is at x + 10.
  std::string clamped = roundedOutline(0, 0, 100, 20, 50, 0, 0, 0, 100);
  EXPECT_TRUE(clamped.starts_with("10.00000 100.00000 m\n")) << clamped;
  EXPECT_EQ(count(clamped, " c\n"), 1);
}

TEST(ClippedRect, SwapsFillsInOrder) {
  // The first and third box carry the sentinel and the red one between them does not, so the swaps
  // must pass over it. The operands are 1, 2 and 3 over 255 in long form.
  std::string content =
      "q\n0.00392156862745098 0.00784313725490196 0.011764705882352941 rg\n0 0 10 10 re\nf\nQ\n"
      "q\n1 0 0 rg\n0 0 5 5 re\nf\nQ\n"
      "q\n0.00392156862745098 0.00784313725490196 0.011764705882352941 rg\n20 20 10 10 re\nf\nQ\n";
  ClippedFill a{"1 1 m\nh\n", "#FF0000"}, b{"2 2 m\nh", "#0000FF"};
  // Each call swaps the first sentinel fill still present and gives it the real colour, so the
  // next call, fed with this output, lands on the following box.
  auto once = swapSentinelForClippedRect(content, a, kClipSent);
  ASSERT_OK(once);
  auto twice = swapSentinelForClippedRect(*once, b, kClipSent);
  ASSERT_OK(twice);
  EXPECT_EQ(*twice,
            "q\n1.000000 0.000000 0.000000 rg\n1 1 m\nh\nW n\n0 0 10 10 re\nf\nQ\n"
            "q\n1 0 0 rg\n0 0 5 5 re\nf\nQ\n"
            "q\n0.000000 0.000000 1.000000 rg\n2 2 m\nh\nW n\n20 20 10 10 re\nf\nQ\n");
  auto third = swapSentinelForClippedRect(*twice, a, kClipSent);
  ASSERT_FALSE(third.has_value());
  EXPECT_EQ(third.error().message(),
            "gradient: sentinel fill not found: no clip sentinel fill 0.003922 0.007843 0.011765 "
            "in content stream");
  EXPECT_TRUE(is(third.error(), errSentinelNotFound()));
}

TEST(GradientPass, PatternObjectsAndResources) {
  // The shading runs from x = 36.5 to 36.5 + 100 = 136.5 at a constant y of 841.92 - 40 = 801.92,
  // so it is horizontal. The object number 9 does not appear in the pattern's text.
  Gradient g{"#000000", "#FFFFFF", 36.5, 40, 100, 7.5, 841.92, 9, 0};
  EXPECT_EQ(patternObject(g),
            "<<\n/Type /Pattern\n/PatternType 2\n/Matrix [1 0 0 1 0 0]\n/Shading <<\n"
            "/ColorSpace /DeviceRGB\n/Coords [36.5 801.92 136.5 801.92]\n/Function <<\n"
            "/C0 [0.0000 0.0000 0.0000]\n/C1 [1.0000 1.0000 1.0000]\n/Domain [0 1]\n"
            "/FunctionType 2\n/N 1\n>>\n/Extend [true true]\n/ShadingType 2\n>>\n>>");

  // Three decimals, where the exact value is 0.996078: the pass has to match by nearness, not by
  // text.
  std::string fill = "q\n0.996 0.992 0.988 rg\n0 0 9 9 re\nf\nQ\n";
  std::string pdf = testpdf::onePage(fill + fill);
  std::vector<Gradient> two{g, g};
  // The document ends at object 5, so the patterns become 6 and 7 whatever number the gradients
  // carried in.
  auto out = injectGradients(pdf, two, 0, kGradSent);
  ASSERT_OK(out);
  auto t = parseXrefOffsets(*out);
  ASSERT_OK(t);
  ASSERT_EQ(t->size(), 7u);  // patterns 6 and 7 appended
  auto page = objectBody(*out, t->at(3));
  ASSERT_OK(page);
  EXPECT_NE(page->find("/Resources << /Font << /F1 5 0 R >> \n/Pattern << /Pg6 6 0 R /Pg7 7 0 R "
                       ">>>> /Contents 4 0 R"),
            std::string::npos)
      << *page;
  for (int n : {6, 7})
    EXPECT_NE(objectBody(*out, t->at(n))->find("/PatternType 2"), std::string::npos);
  // The sentinel's rg line stays, but the pattern chosen after it takes over as the fill colour
  // before the box is filled.
  EXPECT_EQ(*decodeStream(*objectBody(*out, t->at(4))),
            "q\n0.996 0.992 0.988 rg\n/Pattern cs\n/Pg6 scn\n0 0 9 9 re\nf\nQ\n"
            "q\n0.996 0.992 0.988 rg\n/Pattern cs\n/Pg7 scn\n0 0 9 9 re\nf\nQ\n\n");

  std::vector<Gradient> three{g, g, g};
  auto short_ = injectGradients(pdf, three, 0, kGradSent);
  ASSERT_FALSE(short_.has_value());
  EXPECT_EQ(short_.error().message(),
            "gradient: sentinel fill not found: no sentinel fill 0.996078 0.992157 0.988235 in "
            "content stream");

  // An empty list gives the input back byte for byte and looks for no sentinel: this page holds no
  // clip fill, and the second call still succeeds.
  EXPECT_EQ(*injectGradients(pdf, {}, 0, kGradSent), pdf);
  EXPECT_EQ(*injectClippedFills(pdf, {}, 0, kClipSent), pdf);
}

TEST(GradientPass, ResourceHolderForms) {
  Gradient g{"#000000", "#FFFFFF", 0, 0, 1, 1, 10, 8, 0};
  struct Case {
    std::string body;
    std::string want;  // the new body, or the error message
    bool ok;
  } cases[] = {
      {"<< /Font << /F1 1 0 R >> >>", "<< /Font << /F1 1 0 R >> \n/Pattern << /Pg8 8 0 R >>>>",
       true},
      {"<< /Type /Page /Resources\n<< >> >>",
       "<< /Type /Page /Resources\n<< \n/Pattern << /Pg8 8 "
       "0 R >>>> >>",
       true},
      {"<< /Type /Page /Resources 7 0 R >>",
       "gradient: no inline /Resources dictionary: object 3 has /Resources \"/Resources 7 0 R "
       ">>\"",
       false},
      {"[1 2 3]", "gradient: no inline /Resources dictionary", false},
      {"<< /Font << /F1 1 0 R >>", "gradient: no inline /Resources dictionary", false},
  };
  // The cases are a bare resource dictionary, a page with an inline one, a page that only refers
  // to one, an array, and a dictionary that is not closed. Only the first two can be extended in
  // place.
  for (const auto& c : cases) {
    // The header "%PDF" and its newline take 5 bytes, so object 3 starts at the offset 5 given to
    // the call.
    std::string pdf = "%PDF\n3 0 obj" + c.body + "endobj\n";
    auto r = resourcesWithPattern(pdf, 3, 5, std::span(&g, 1));
    if (c.ok) {
      ASSERT_OK(r);
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r.has_value()) << c.body;
      EXPECT_EQ(r.error().message(), c.want);
    }
  }
}

// A document as the engine writes it: text in the three faces, a box filled in the clip
// sentinel whose clip is a rounded outline, and a box filled in the gradient sentinel.
class WholeDocument : public ::testing::Test {
 public:
  nolt::testing::TempDir dir;
  // Filled by write() and read by fixGlyphWidths, so write() has to run first.
  AdvanceTables advances;

  std::string write() {
    pdf::Writer w;
    for (auto [family, file] : {std::pair{"inter", "inter-medium.ttf"},
                                {"interb", "inter-bold.ttf"},
                                {"interi", "inter-italic.ttf"}}) {
      auto bytes = pdftest::readFace(file);
      auto face = pdf::ParseTrueType(bytes);
      EXPECT_OK(face);
      auto& table = advances[family];
      for (uint16_t g = 0; g < face->numGlyphs; g++)
        table[g] = face->advanceThousandths(g);
      EXPECT_OK(w.RegisterFace(family, *face, bytes));
    }
    w.SetInfo({"Quotation", "", "", "nolt pdfengine", "nolt pdfengine", ""});
    EXPECT_OK(w.BeginPage(kW, kH));
    EXPECT_OK(w.Text("Penawaran Harga", 72, 40, "interb", 20, {0.1, 0.14, 0.5}));
    EXPECT_OK(w.Text("Jumlah Rp 2.500.000", 72, 500, "inter", 12, {}));
    EXPECT_OK(w.Text("Harga berlaku 30 hari", 72, 520, "interi", 10, {}));
    // The two box colours must stay equal to kClipSent and kGradSent; otherwise the passes find no
    // box to change.
    auto clip = colorOf("#010203");
    EXPECT_OK(w.Rect(clip, std::nullopt, 0, 144, 144, 288, 144));
    auto grad = colorOf("#FEFDFC");
    EXPECT_OK(w.Rect(grad, std::nullopt, 0, 144, 360, 288, 72));
    EXPECT_OK(w.EndPage());
    auto out = w.Close();
    EXPECT_OK(out);
    return out ? *out : std::string();
  }

  void expectQpdfAccepts(const std::string& pdf, const char* stage) {
    auto path = dir.path() / (std::string(stage) + ".pdf");
    pdftest::writeFile(path, pdf);
    // qpdf exits with 3 for mere warnings, so asking for 0 rejects those as well as errors.
    auto run = pdftest::runTool("qpdf --check '" + path.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << stage << ":\n" << run.output;
  }
};

TEST_F(WholeDocument, EveryPassKeepsAValidDocumentThatRendersTheEffects) {
  std::string pdf = write();
  expectQpdfAccepts(pdf, "written");

  std::vector<ClippedFill> clips{
      {roundedOutline(144, 144, 288, 144, 36, 36, 36, 36, kH), "#00A000", 144, 144, 288, 144, kH}};
  auto clipped = injectClippedFills(pdf, clips, 0, kClipSent);
  ASSERT_OK(clipped);
  expectQpdfAccepts(*clipped, "clipped");

  std::vector<Gradient> grads{{"#FF0000", "#0000FF", 144, 360, 288, 72, kH, 0, 0}};
  auto shaded = injectGradients(*clipped, grads, 0, kGradSent);
  ASSERT_OK(shaded);
  expectQpdfAccepts(*shaded, "shaded");

  auto widened = fixGlyphWidths(*shaded, advances);
  ASSERT_OK(widened);
  expectQpdfAccepts(*widened, "widened");
  // Catches a widths pass that does nothing: its untouched input would satisfy qpdf too.
  EXPECT_NE(*widened, *shaded);

  // Parses again with the offset table, every body reads.
  auto t = parseXrefOffsets(*widened);
  ASSERT_OK(t);
  for (auto [n, off] : *t)
    EXPECT_TRUE(objectBody(*widened, off).has_value()) << n;

  auto path = dir.path() / "final.pdf";
  pdftest::writeFile(path, *widened);
  auto text = pdftest::runTool("pdftotext '" + path.string() + "' -");
  for (const char* s : {"Penawaran Harga", "Jumlah Rp 2.500.000", "Harga berlaku 30 hari"}) {
    EXPECT_NE(text.output.find(s), std::string::npos) << s << " in\n" << text.output;
  }
  auto fonts = pdftest::runTool("pdffonts '" + path.string() + "'");
  // The last three columns matched are embedded, subset and Unicode map: each face must be
  // embedded whole and have a map back to text.
  std::regex row(R"((\w+)\s+CID TrueType\s+Identity-H\s+yes\s+no\s+yes)");
  std::vector<std::string> names;
  for (std::sregex_iterator it(fonts.output.begin(), fonts.output.end(), row), end; it != end;
       ++it) {
    names.push_back((*it)[1]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"inter", "interb", "interi"})) << fonts.output;

  // 50 dpi: one pixel is 1.44 points.
  auto page = pdftest::renderPage(path, 50);
  // Points to pixels, fractions cut off: 288 pt is pixel 200 and 147 pt is 102, two pixels inside
  // the box edge at 100.
  auto px = [&](double xPt, double yPt) {
    return page.at(static_cast<uint32_t>(xPt * 50 / 72), static_cast<uint32_t>(yPt * 50 / 72));
  };
  // The corner sample lies 3 points in from both sides, about 46.7 from the arc's centre where the
  // radius is 36, so outside the clip. At y = 216 the edge is straight, as it is from 180 to 252.
  auto green = px(288, 216), corner = px(147, 147), edgeMid = px(147, 216);
  EXPECT_LT(green.r, 40);
  EXPECT_GT(green.g, 130);
  EXPECT_EQ(corner.r, 255) << "corner outside the rounded clip must stay white";
  EXPECT_EQ(corner.g, 255);
  EXPECT_LT(edgeMid.r, 40) << "the straight edge lies inside the clip";
  // The gradient spans x from 144 to 432: 150 is 2 % along and nearly red, 288 is halfway with
  // about 128 each of red and blue, and 426 is nearly blue.
  auto left = px(150, 396), mid = px(288, 396), right = px(426, 396);
  EXPECT_GT(left.r, 220);
  EXPECT_LT(left.b, 40);
  EXPECT_GT(right.b, 220);
  EXPECT_LT(right.r, 40);
  EXPECT_NEAR(mid.r, 128, 30);
  EXPECT_NEAR(mid.b, 128, 30);
  for (auto p : {left, mid, right, green})
    EXPECT_NE(p.r, 254) << "sentinel colour left visible";
}

// Every page's passes at once give the document of running them one after another: on
// pages with clips and gradients, either or neither, the writer's page content plain or
// deflated, and on a hand-made file whose two pages share one resource dictionary, which each
// gradient pass reads back as the previous one left it.
TEST(AllPasses, GiveTheDocumentOfThePassesInTurn) {
  const auto clip = colorOf("#010203");
  const auto grad = colorOf("#FEFDFC");
  const ClippedFill clipped{
      roundedOutline(144, 144, 288, 144, 36, 36, 36, 36, kH), "#00A000", 144, 144, 288, 144, kH};
  const Gradient shade{"#FF0000", "#0000FF", 144, 360, 288, 72, kH, 0, 0};
  struct Page {
    int clips, gradients;
  };
  const std::vector<Page> layout{{1, 1}, {0, 0}, {2, 0}, {0, 2}, {1, 1}};

  // The reference result: first the clips of every page, then the gradients of every page, each
  // pass on the output of the last. The order decides object numbers and bytes, so injectAll is
  // held to it.
  auto inTurn = [](std::string pdf, const std::vector<std::vector<ClippedFill>>& clips,
                   std::vector<std::vector<Gradient>> grads) -> Result<std::string> {
    for (std::size_t i = 0; i < clips.size(); ++i) {
      if (clips[i].empty()) continue;
      auto next = injectClippedFills(pdf, clips[i], static_cast<int>(i), kClipSent);
      if (!next) return failure(wrap(next.error(), fmt::format("page {} clips", i)));
      pdf = std::move(*next);
    }
    for (std::size_t i = 0; i < grads.size(); ++i) {
      if (grads[i].empty()) continue;
      auto next = injectGradients(pdf, grads[i], static_cast<int>(i), kGradSent);
      if (!next) return failure(wrap(next.error(), fmt::format("page {} gradient", i)));
      pdf = std::move(*next);
    }
    return pdf;
  };

  std::vector<std::vector<ClippedFill>> clips;
  std::vector<std::vector<Gradient>> grads;
  for (const Page& page : layout) {
    clips.emplace_back(static_cast<std::size_t>(page.clips), clipped);
    grads.emplace_back(static_cast<std::size_t>(page.gradients), shade);
  }
  auto written = [&](bool plainWhereRewritten) {
    pdf::Writer w;
    for (const Page& page : layout) {
      EXPECT_OK(w.BeginPage(kW, kH));
      for (int k = 0; k < page.clips; ++k)
        EXPECT_OK(w.Rect(clip, std::nullopt, 0, 144, 144, 288, 144));
      for (int k = 0; k < page.gradients; ++k)
        EXPECT_OK(w.Rect(grad, std::nullopt, 0, 144, 360, 288, 72));
      // A page with no boxes stays deflated in both forms: no pass rewrites it, so a plain copy
      // would differ from the expected bytes.
      const bool rewritten = page.clips + page.gradients > 0;
      EXPECT_OK(w.EndPage(plainWhereRewritten && rewritten ? pdf::StreamForm::Plain
                                                           : pdf::StreamForm::Deflated));
    }
    auto out = w.Close();
    EXPECT_OK(out);
    return out.value_or("");
  };

  const std::string deflated = written(false);
  auto want = inTurn(deflated, clips, grads);
  ASSERT_OK(want);
  // Plain page content must lead to the same bytes as deflated content, so both are judged against
  // the result from the deflated source.
  for (const std::string& source : {deflated, written(true)}) {
    // injectAll writes the object numbers into the gradients it is given, so each round starts
    // from a fresh copy.
    auto g = grads;
    auto all = injectAll(source, clips, g, kClipSent, kGradSent);
    ASSERT_OK(all);
    EXPECT_EQ(*all, *want);
    EXPECT_EQ(g[4][0].objNum, g[3][1].objNum + 1) << "patterns are numbered in pass order";
  }

  // Two pages that share resource dictionary 5, each with a gradient and a clip.
  const std::string fills =
      "q\n0.996 0.992 0.988 rg\n0 0 9 9 re\nf\nQ\n"
      "q\n0.004 0.008 0.012 rg\n0 0 9 9 re\nf\nQ\n";
  auto stream = [&](const std::string& content) {
    return fmt::format("\n<< /Length {} >>\nstream\n{}\nendstream\n", content.size(), content);
  };
  const std::string shared =
      testpdf::build({{1, "\n<< /Type /Catalog /Pages 2 0 R >>\n"},
                      {2, "\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\n"},
                      {3, "\n<< /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 6 0 R >>\n"},
                      {4, "\n<< /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 7 0 R >>\n"},
                      {5, "\n<< /Font << >> >>\n"},
                      {6, stream(fills)},
                      {7, stream(fills)},
                      {8, "\n<< /Title (x) >>\n"}},
                     " /Info 8 0 R");
  const std::vector<std::vector<ClippedFill>> twoClips(2, {clipped});
  const std::vector<std::vector<Gradient>> twoGrads(2, {shade});
  auto wantShared = inTurn(shared, twoClips, twoGrads);
  ASSERT_OK(wantShared);
  auto g = twoGrads;
  auto allShared = injectAll(shared, twoClips, g, kClipSent, kGradSent);
  ASSERT_OK(allShared);
  EXPECT_EQ(*allShared, *wantShared);
  EXPECT_EQ(count(*allShared, "/Pattern <<"), 2) << "both passes add to the shared dictionary";

  // A failure is the pass's own, named by page and kind.
  std::vector<std::vector<ClippedFill>> tooMany = clips;
  // Page 2 holds two clip boxes, so a third clip runs out of sentinels.
  tooMany[2].push_back(clipped);
  auto g2 = grads;
  auto failed = injectAll(deflated, tooMany, g2, kClipSent, kGradSent);
  auto failedInTurn = inTurn(deflated, tooMany, grads);
  ASSERT_FALSE(failed.has_value());
  ASSERT_FALSE(failedInTurn.has_value());
  EXPECT_EQ(failed.error().message(), failedInTurn.error().message());
  EXPECT_TRUE(
      failed.error().message().starts_with("page 2 clips: gradient: sentinel fill not found"))
      << failed.error().message();
  EXPECT_TRUE(is(failed.error(), errSentinelNotFound()));
}

// The passes edit the page they are given: on the third of three pages, with the same sentinel
// boxes on the first page left for a later pass, a page-index slip shows on either page.
TEST_F(WholeDocument, PassesEditOnlyThePageTheyAreGiven) {
  pdf::Writer w;
  auto clip = colorOf("#010203");
  auto grad = colorOf("#FEFDFC");
  for (int page = 0; page < 3; ++page) {
    ASSERT_OK(w.BeginPage(kW, kH));
    // The middle page stays empty: a pass sent there finds no sentinel and fails, while one sent
    // to the first page shows up in its colours.
    if (page != 1) {
      ASSERT_OK(w.Rect(clip, std::nullopt, 0, 144, 144, 288, 144));
      ASSERT_OK(w.Rect(grad, std::nullopt, 0, 144, 360, 288, 72));
    }
    ASSERT_OK(w.EndPage());
  }
  auto pdf = w.Close();
  ASSERT_OK(pdf);
  std::vector<ClippedFill> clips{
      {roundedOutline(144, 144, 288, 144, 36, 36, 36, 36, kH), "#00A000", 144, 144, 288, 144, kH}};
  auto clipped = injectClippedFills(*pdf, clips, 2, kClipSent);
  ASSERT_OK(clipped);
  std::vector<Gradient> grads{{"#FF0000", "#0000FF", 144, 360, 288, 72, kH, 0, 0}};
  auto shaded = injectGradients(*clipped, grads, 2, kGradSent);
  ASSERT_OK(shaded);
  expectQpdfAccepts(*shaded, "third-page");

  auto path = dir.path() / "third-page.pdf";
  pdftest::writeFile(path, *shaded);
  auto px = [](const pdftest::Raster& r, double xPt, double yPt) {
    return r.at(static_cast<uint32_t>(xPt * 50 / 72), static_cast<uint32_t>(yPt * 50 / 72));
  };
  // renderPage counts pages from 1 and the passes count from 0: page 3 here is index 2 above.
  auto third = pdftest::renderPage(path, 50, 3);
  auto green = px(third, 288, 216), left = px(third, 150, 396), right = px(third, 426, 396);
  EXPECT_GT(green.g, 130);
  EXPECT_LT(green.r, 40);
  EXPECT_EQ(px(third, 147, 147).r, 255) << "corner outside the rounded clip must stay white";
  EXPECT_GT(left.r, 220);
  EXPECT_GT(right.b, 220);
  auto first = pdftest::renderPage(path, 50, 1);
  auto sentinel = px(first, 288, 216);
  // The clip sentinel is (1, 2, 3): a green of 2 here, where the swapped fill would give 160, and
  // a red of 1 in the corner, where a clip would leave white at 255.
  EXPECT_LT(sentinel.g, 10) << "the first page's clip box keeps its sentinel colour";
  EXPECT_EQ(px(first, 147, 147).r, 1) << "and is not clipped";
  EXPECT_GT(px(first, 150, 396).b, 250) << "its gradient box is still the sentinel fill";
}

}  // namespace
}  // namespace nolt::post
