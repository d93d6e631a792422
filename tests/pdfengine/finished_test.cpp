// The finished document as a customer's reader sees it: word boxes from pdftotext, pixels of small
// rasterised areas, and the embedded faces read by fontTools. The expected positions come from
// the design's constants, never from the engine's own metrics, so a fault in the engine's
// arithmetic cannot hide in its test.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "fixture.h"
#include "pdfengine/convert.h"
#include "testing.h"
#include "tools.h"

namespace nolt::pdfengine {
namespace {

using enginetest::engine;
using pdftest::hex;
using pdftest::near;
using pdftest::Rgb;
using pdftest::show;
using pdftest::Word;

constexpr int kDpi = 288;  // 4 pixels a point: resolves a quarter point
// Pixels at an edge blend a little with their neighbours.
constexpr int kTol = 8;

// The design's page: the card from 36.75 to 805.5, its content column 484.5 wide from 56.25;
// a page's content starts under the card's 0.75 border.
constexpr double kCardBottom = 805.5, kContentTop = 36.75 + 0.75;
constexpr double kInnerX = 56.25, kInnerRight = kInnerX + 484.5;
// Meta values end 12.75 inside the meta card, which is 180 wide after the 294 pt recipient card
// and a 10.5 gap: 528.
constexpr double kMetaValueRight = kInnerX + 294 + 10.5 + 180 - 12.75;
// The totals card follows the 284.4 pt terms card and a 10.5 gap, is 189.6 wide, and its
// values end 11.25 inside it: 529.5.
constexpr double kTotalsRight = kInnerX + 284.4 + 10.5 + 189.6 - 11.25;
// The verification block: an 82.5 QR card at the right edge, its texts 10.5 left of it.
constexpr double kQrCard = 82.5, kVerifyTextRight = kInnerRight - kQrCard - 10.5;
// A page closed in its tail ends 19.5 (26 px) under its last block.
constexpr double kTailPad = 19.5;

// Word boxes agree with the design to this much: far less than the drift of widths that are
// whole thousandths of an em (a tenth of a point over a figure).
constexpr double kTight = 0.005;

class Finished : public ::testing::Test {
 public:
  std::filesystem::path render(const render::Input& in, const char* name = "doc.pdf") {
    auto pdf = engine().Render(engineInput(in));
    EXPECT_OK(pdf);
    auto path = dir_.path() / name;
    pdftest::writeFile(path, pdf ? *pdf : std::string());
    enginetest::keepForALook(path, name);
    return path;
  }

  // The first word on `page` with exactly this text (page 0: any page).
  static std::optional<Word> find(const std::vector<Word>& words, std::string_view text,
                                  int page = 0) {
    for (const Word& w : words)
      if (w.text == text && (page == 0 || w.page == page)) return w;
    return std::nullopt;
  }

  // How a box's 0.75 pt border lies on its edge: a card's outline is stroked across the edge, the
  // page card's and the table head's are filled inside it.
  enum class Border { Stroked, Inside };

  // The edge of a bordered box at page point (x, y): the border is `edge`, and just beyond it
  // is `outside` (dir -1: a top edge, +1: a bottom one).
  void expectEdge(const std::filesystem::path& pdf, int page, double x, double y, int dir,
                  Border border, const std::string& edge, Rgb outside, const char* what) {
    auto area = pdftest::renderArea(pdf, kDpi, page, x - 1, y - 2, 2, 4);
    const bool stroked = border == Border::Stroked;
    Rgb on = area.at(x, stroked ? y : y - dir * 0.375);
    Rgb off = area.at(x, y + dir * (stroked ? 0.75 : 0.5));
    EXPECT_TRUE(near(on, hex(edge), kTol)) << what << " inside y " << y << ": " << show(on);
    EXPECT_TRUE(near(off, outside, kTol)) << what << " beyond y " << y << ": " << show(off);
  }

  static render::Input withQR(render::Input in) {
    std::string qr = testing::readFileOrEmpty(testing::sourceDir() / "assets/images/logo.png");
    in.QRPNG.assign(qr.begin(), qr.end());
    in.VerificationCode = "K7Q2M9XD";
    return in;
  }

  testing::TempDir dir_;
};

const Rgb kWhite{255, 255, 255};

// Every width a viewer uses is the face's advance, so text ends exactly where it was measured.
TEST_F(Finished, WidthsAreTheEmbeddedFacesAdvances) {
  render::Input in = enginetest::referenceInput();
  in.Note = "*Harga* **berlaku** 30 hari";  // the italic face too
  auto path = render(in);
  auto run = pdftest::runTool("/usr/bin/python3 '" +
                              (testing::sourceDir() / "tests/pdfengine/widths_check.py").string() +
                              "' '" + path.string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("fonts 3 "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("widths 0"), std::string::npos) << run.output;
}

TEST_F(Finished, ReferenceQuotationPlacesItsBlocksWhereTheDesignSays) {
  auto path = render(enginetest::referenceInput());
  auto words = pdftest::words(path);

  // Right-aligned figures end on their edge: the meta values ("14 December 2026", "13 January
  // 2027") and the grand total.
  for (const char* value : {"2026", "2027"}) {
    auto w = find(words, value);
    ASSERT_TRUE(w) << value;
    EXPECT_NEAR(w->xMax, kMetaValueRight, kTight) << value;
  }
  auto grand = find(words, "Rp5.153.341");
  ASSERT_TRUE(grand);
  EXPECT_NEAR(grand->xMax, kTotalsRight, kTight);

  // The letterhead band: the 64.5 pt logo from 57 is taller than two address lines, so it ends
  // at 121.5; the title line and paddings (10.5 + 0.75 + 10.5 + 14.25 + 10.5) put the
  // recipient/meta row at 168.
  const auto& pal = engine().pal();
  const double rowTop = 57 + 64.5 + 10.5 + 0.75 + 10.5 + 14.25 + 10.5;
  expectEdge(path, 1, kInnerX + 100, rowTop, -1, Border::Stroked, pal.Edge, kWhite,
             "recipient card top");
  // Under it: the meta stack (9 + 4 lines of 12 + 40.5 + 1.5 = 99) is taller than the recipient
  // card; the one-line subject band is 12 + 19.5, with 13.5 gaps: the table starts at 325.5.
  const double tableTop = rowTop + 99 + 13.5 + 31.5 + 13.5;
  expectEdge(path, 1, kInnerX + 20, tableTop, -1, Border::Inside, pal.Edge, kWhite,
             "table head top");
  auto head = pdftest::renderArea(path, kDpi, 1, kInnerX + 19, tableTop + 34, 2, 2);
  EXPECT_TRUE(near(head.at(kInnerX + 20, tableTop + 35), hex(pal.Deep), kTol)) << "head bottom";
}

TEST_F(Finished, BrokenPagesEndAtTheCardBottom) {
  auto path = render([] {
    render::Input in = enginetest::referenceInput();
    in.Items.resize(1);
    for (int i = 2; i <= 40; ++i) {
      render::Item it = in.Items[0];
      it.No = i;
      in.Items.push_back(it);
    }
    return in;
  }());
  EXPECT_GE(std::ranges::max(pdftest::words(path), {}, &Word::page).page, 2);
  expectEdge(path, 1, 300, kCardBottom, +1, Border::Inside, engine().pal().Edge, kWhite,
             "card bottom");
}

// A tail that spills: the reference quotation with lines added until the verification block
// (with its QR code) moves alone to a page of its own. Finding the count takes the engine; what
// the tests then check of the document does not.
struct Spilled {
  render::Input in;  // with the QR code
  int page = 0;      // the verification block's page
};

Spilled spillVerification() {
  Spilled s{Finished::withQR(enginetest::referenceInput()), 0};
  const render::Item first = s.in.Items[0];
  testing::TempDir dir;
  for (int added = 0; added < 40; ++added) {
    if (added > 0) {
      render::Item it = first;
      it.No = static_cast<int64_t>(s.in.Items.size()) + 1;
      s.in.Items.push_back(it);
    }
    auto pdf = engine().Render(engineInput(s.in));
    if (!pdf) break;
    pdftest::writeFile(dir.path() / "probe.pdf", *pdf);
    auto words = pdftest::words(dir.path() / "probe.pdf");
    auto closing = Finished::find(words, "happy"), caption = Finished::find(words, "Scan");
    if (!closing || !caption) break;
    if (caption->page > closing->page) {
      s.page = caption->page;
      return s;
    }
  }
  return s;
}

// The verification block that spills stands 13.5 under the content top of its page, and the
// card ends right under it; the page it leaves ends right under the closing sentence.
TEST_F(Finished, VerificationBlockThatSpillsOpensTheNextPage) {
  Spilled spilled = spillVerification();
  ASSERT_GT(spilled.page, 1) << "no document of up to 40 more lines spills its verification block";
  const int page = spilled.page;
  auto path = render(spilled.in);
  auto words = pdftest::words(path);

  const auto& pal = engine().pal();
  const double top = kContentTop + 13.5;
  expectEdge(path, page, kInnerRight - 40, top, -1, Border::Stroked, pal.Edge, kWhite,
             "QR card top");
  expectEdge(path, page, 300, top + kQrCard + kTailPad, +1, Border::Inside, pal.Edge, kWhite,
             "card bottom");
  auto caption = find(words, "quotation", page);  // "Scan to verify this quotation"
  ASSERT_TRUE(caption);
  EXPECT_NEAR(caption->xMax, kVerifyTextRight, kTight);
  auto code = find(words, "K7Q2M9XD", page);
  ASSERT_TRUE(code);
  // The code is tracked: 0.135 after every glyph, the last included.
  EXPECT_NEAR(code->xMax, kVerifyTextRight - 0.135, kTight);

  // The page before ends under the closing sentence, whose block is as tall as its lines,
  // 11.9625 apart, the first baseline 9 under its top. A word's box stands in a fixed relation
  // to its baseline for one face and size: the caption's (82.5 − 9.915 − 11.2275 under the
  // block's top, at 7.5 pt, regular like the closing) gives it.
  const double captionBase = top + kQrCard - 9.915 - 11.2275;
  const double descent = (caption->yMax - captionBase) / 7.5;
  auto last = find(words, "attention.", page - 1);
  ASSERT_TRUE(last);
  const double lastBase = last->yMax - descent * 8.25;
  expectEdge(path, page - 1, 300, lastBase - 9 + 11.9625, +1, Border::Inside, pal.Edge, kWhite,
             "card under the closing");
}

// Before export the verification block keeps the QR card's room, with the placeholder at its
// top: a preview breaks its pages where the exported document will.
TEST_F(Finished, PreviewPaginatesLikeTheExport) {
  Spilled spilled = spillVerification();
  ASSERT_GT(spilled.page, 1);
  render::Input preview = spilled.in;
  preview.QRPNG.clear();
  preview.VerificationCode.clear();
  auto path = render(preview);
  auto words = pdftest::words(path);
  EXPECT_EQ(std::ranges::max(words, {}, &Word::page).page, spilled.page);
  auto placeholder = find(words, "Verification");
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->page, spilled.page);
  const double top = kContentTop + 13.5;
  expectEdge(path, spilled.page, kInnerRight - 40, top, -1, Border::Stroked, engine().pal().Edge,
             kWhite, "placeholder top");
  expectEdge(path, spilled.page, 300, top + kQrCard + kTailPad, +1, Border::Inside,
             engine().pal().Edge, kWhite, "card bottom");
}

// The caption and the company name keep their places whatever the code line does; the name is
// wrapped with the regular widths it is measured with in the HTML form.
TEST_F(Finished, VerificationBlockKeepsItsPlaces) {
  render::Input plain = withQR(enginetest::referenceInput());
  // A name whose regular width fits the caption's width (the block less the QR card and its
  // gap) while its bold width does not: one line.
  const double tw = kVerifyTextRight - kInnerX;
  std::string name = "PT";
  while (engine().Width(name + " Karya", 8.25, false) <= tw)
    name += " Karya";
  ASSERT_GT(engine().Width(name, 8.25, true), tw) << "the faces changed: pick another name";
  plain.CompanyName = name;
  render::Input wrapped = plain;
  wrapped.Labels.VerifyCode = std::string(59, 'W');
  auto a = pdftest::words(render(plain, "plain.pdf"));
  auto b = pdftest::words(render(wrapped, "wrapped.pdf"));
  auto lastPage = [](const std::vector<Word>& w) { return w.back().page; };
  auto nameRows = [&](const std::vector<Word>& w) {
    std::vector<double> rows;
    for (const Word& x : w)
      if (x.page == lastPage(w) && x.text == "Karya" &&
          std::ranges::find(rows, x.yMin) == rows.end())
        rows.push_back(x.yMin);
    return rows;
  };
  // The letterhead prints the name too, on the first page, in its own size.
  auto rowsA = nameRows(a), rowsB = nameRows(b);
  ASSERT_FALSE(rowsA.empty());
  EXPECT_EQ(rowsA.back(), rowsB.back());
  auto captionA = find(a, "quotation", lastPage(a)), captionB = find(b, "quotation", lastPage(b));
  ASSERT_TRUE(captionA && captionB);
  EXPECT_EQ(captionA->yMin, captionB->yMin);
  EXPECT_EQ(std::ranges::count_if(
                rowsA, [&](double y) { return y < captionA->yMin && y > captionA->yMin - 40; }),
            1)
      << "the name above the caption wrapped";
  // The code's first line stays on the code baseline; the next one follows below it.
  auto codeA = find(a, "code", lastPage(a));
  auto firstB = std::ranges::find_if(b, [](const Word& w) { return w.text.starts_with("WWWW"); });
  auto nextB = find(b, "K7Q2M9XD", lastPage(b));
  ASSERT_TRUE(codeA && firstB != b.end() && nextB);
  EXPECT_NEAR(firstB->yMax, codeA->yMax, 1e-6);
  EXPECT_GT(nextB->yMin, codeA->yMin);
}

// Nothing runs over the price columns or out of a card: a word wider than its column breaks,
// an overridden label too long for its place is printed smaller.
TEST_F(Finished, LongWordsBreakAndLongLabelsShrink) {
  render::Input in = enginetest::referenceInput();
  in.Items[0].DisplayDesc = "PN-" + std::string(300, '7');
  in.Note = "See https://example.com/" + std::string(200, 'x');
  in.Labels.MetaQuotationNo = "Nomor Penawaran Resmi";  // 21 characters
  in.Labels.TotalGrandTotal = std::string(60, 'G');
  in.RecipientName = std::string(80, 'W');
  auto path = render(in);
  auto words = pdftest::words(path);
  // The description column ends at the Qty column: 56.25 + 245 px.
  const double qtyX = kInnerX + 0.75 * 245;
  int pieces = 0;
  for (const Word& w : words) {
    if (w.text.starts_with("PN-") || w.text.find("777") != std::string::npos) {
      ++pieces;
      EXPECT_LE(w.xMax, qtyX) << w.text.substr(0, 20);
    }
    if (w.text.find("xxx") != std::string::npos) {
      EXPECT_LE(w.xMax, kInnerRight) << "note";
    }
    if (w.text.find("WWW") != std::string::npos) {
      EXPECT_LE(w.xMax, kInnerX + 294) << "name";
    }
  }
  EXPECT_GE(pieces, 2) << "the long part number was not broken";
  auto label = find(words, "Resmi");
  ASSERT_TRUE(label);
  // At most half the meta card's inner width (180 less 2 x 12.75), the values keep the rest.
  EXPECT_LE(label->xMax, kMetaValueRight - 180 + 2 * 12.75 + (180 - 2 * 12.75) / 2 + kTight);
  auto grandLabel =
      std::ranges::find_if(words, [](const Word& w) { return w.text.starts_with("GGGG"); });
  auto grand = find(words, "Rp5.153.341");
  ASSERT_TRUE(grandLabel != words.end() && grand);
  EXPECT_LT(grandLabel->xMax, grand->xMin);
  EXPECT_NEAR(grand->xMax, kTotalsRight, kTight);
}

// White space the faces have no glyph for is drawn as a space, never as the missing-glyph box:
// between the words around it there is nothing but the card's background.
TEST_F(Finished, ControlCharactersPrintAsSpaces) {
  render::Input in = enginetest::referenceInput();
  in.Note = "Kolom\tA\tB";
  in.Subject =
      "Pompa\x01"
      "Air";
  auto path = render(in);
  auto words = pdftest::words(path);
  const Rgb surface = hex(engine().pal().Surface);
  for (auto [left, right] : {std::pair{"Kolom", "A"}, {"A", "B"}, {"Pompa", "Air"}}) {
    auto l = find(words, left), r = find(words, right);
    ASSERT_TRUE(l && r) << left << " " << right;
    ASSERT_EQ(l->yMin, r->yMin) << left << " " << right;
    double x0 = l->xMax + 0.25, x1 = r->xMin - 0.25, y0 = l->yMin + 1, y1 = l->yMax - 1;
    ASSERT_LT(x0, x1) << left << " " << right;
    auto area = pdftest::renderArea(path, kDpi, l->page, x0, y0, x1 - x0, y1 - y0);
    int inked = 0;
    for (double y = y0; y < y1; y += 0.25)
      for (double x = x0; x < x1; x += 0.25)
        inked += !near(area.at(x, y), surface, kTol);
    EXPECT_EQ(inked, 0) << "ink between " << left << " and " << right;
  }
}

}  // namespace
}  // namespace nolt::pdfengine

namespace nolt::pdfengine {
namespace {

// The words of the margin line of `page`: everything pdftotext finds below the card's bottom.
std::vector<Word> marginWords(const std::vector<Word>& words, int page) {
  std::vector<Word> out;
  for (const Word& w : words)
    if (w.page == page && w.yMin > kCardBottom + 0.75) out.push_back(w);
  return out;
}

std::string joined(const std::vector<Word>& words) {
  std::string s;
  for (const Word& w : words)
    s += (s.empty() ? "" : " ") + w.text;
  return s;
}

// Every page of a document of several pages names itself in the bottom margin, under the card
// and inside the page, ending at the content column's right edge; the quotation's number and
// revision stand before it once the quotation is filed. The line moves nothing else: the same
// document paginates alike with and without a number, and no other text leaves the cards.
TEST_F(Finished, EveryPageOfALongDocumentNamesItself) {
  render::Input preview = enginetest::referenceInput();
  preview.Items.resize(1);
  for (int i = 2; i <= 40; ++i) {
    render::Item it = preview.Items[0];
    it.No = i;
    preview.Items.push_back(it);
  }
  render::Input exported = withQR(preview);
  exported.QuoteNumber = "Q-0042/2027";
  exported.RevisionID = 3;
  render::Input relabelled = exported;
  relabelled.Labels.PageNumber = "Halaman {page} dari {pages}";
  relabelled.Labels.MetaRevision = "Revisi";

  struct Case {
    const render::Input* in;
    const char* name;
    const char* want;  // of page 2, with {} for the page count
  } cases[] = {
      {&preview, "preview.pdf", "Page 2 of {}"},
      {&exported, "export.pdf", "Q-0042/2027 \u00B7 Revision 03 \u00B7 Page 2 of {}"},
      {&relabelled, "labels.pdf", "Q-0042/2027 \u00B7 Revisi 03 \u00B7 Halaman 2 dari {}"},
  };
  int pages = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto words = pdftest::words(render(*c.in, c.name));
    const int n = std::ranges::max(words, {}, &Word::page).page;
    if (pages == 0) pages = n;
    EXPECT_EQ(n, pages) << "the page line changed the pagination";
    ASSERT_GE(n, 3);
    for (int page = 1; page <= n; ++page) {
      auto line = marginWords(words, page);
      ASSERT_FALSE(line.empty()) << "page " << page;
      std::string want = fmt::format(fmt::runtime(c.want), n);
      want.replace(want.find(" 2 "), 3, fmt::format(" {} ", page));
      EXPECT_EQ(joined(line), want);
      EXPECT_NEAR(line.back().xMax, kInnerRight, kTight);
      for (const Word& w : line) {
        EXPECT_LT(w.yMax, 841.92 - 12) << w.text;
        EXPECT_GT(w.yMin, kCardBottom + 6) << w.text;
        // Smaller than body text, whose 8.25 pt words stand 9.97 tall.
        EXPECT_LT(w.yMax - w.yMin, 9.5) << "not small: " << w.text;
      }
    }
    // In the muted colour: the inkiest pixel of the line's last word, its page count.
    {
      const Word w = marginWords(words, 2).back();
      auto area = pdftest::renderArea(dir_.path() / c.name, kDpi, 2, w.xMin, w.yMin,
                                      w.xMax - w.xMin, w.yMax - w.yMin);
      Rgb inkiest{255, 255, 255};
      for (uint32_t y = 0; y < area.raster.height; ++y)
        for (uint32_t x = 0; x < area.raster.width; ++x) {
          Rgb p = area.raster.at(x, y);
          if (p.r + p.g + p.b < inkiest.r + inkiest.g + inkiest.b) inkiest = p;
        }
      EXPECT_TRUE(near(inkiest, hex(engine().pal().Muted), 24)) << show(inkiest);
    }
    // The margin holds nothing else, and no other text reaches into it.
    for (const Word& w : words) {
      if (w.yMin > kCardBottom + 0.75) continue;
      EXPECT_LT(w.yMax, kCardBottom) << w.text << " on page " << w.page;
    }
  }
}

TEST_F(Finished, OnePageDocumentHasNoPageLine) {
  render::Input in = enginetest::referenceInput();
  in.Items.resize(1);
  in.Note.clear();
  in.QuoteNumber = "Q-0001/2027";
  auto words = pdftest::words(render(in));
  ASSERT_EQ(std::ranges::max(words, {}, &Word::page).page, 1);
  EXPECT_TRUE(marginWords(words, 1).empty()) << joined(marginWords(words, 1));
}

}  // namespace
}  // namespace nolt::pdfengine

namespace nolt::pdfengine {
namespace {

// A unit wider than the UoM column is printed smaller until it fits, as the head's labels are,
// never broken in two; one that fits keeps the body size.
TEST_F(Finished, WideUnitIsPrintedSmallerNotBroken) {
  render::Input in = enginetest::referenceInput();
  in.Items[0].UoM = "Quarter";
  auto words = pdftest::words(render(in));
  // The UoM column: 276.75 to 315.75, its text inside the rule and 7.5 of padding each side.
  const double left = 276.75 + 0.75 + 7.5, right = 315.75 - 7.5;
  auto unit = find(words, "Quarter");
  ASSERT_TRUE(unit) << "the unit was broken";
  EXPECT_GE(unit->xMin, left - kTight);
  EXPECT_LE(unit->xMax, right + kTight);
  auto part = find(words, "Pc");  // a part's unit, which fits
  ASSERT_TRUE(part);
  EXPECT_LT(unit->yMax - unit->yMin, part->yMax - part->yMin);
  EXPECT_FALSE(find(words, "Quart")) << "broken";
}

}  // namespace
}  // namespace nolt::pdfengine
