// The engine's text vocabulary and measurements: conversion of the render input, line breaking,
// metrics, rows and the note layout.
#include <gtest/gtest.h>

#include "fixture.h"
#include "pdfengine/compose.h"
#include "pdfengine/convert.h"
#include "pdfengine/metrics.h"
#include "pdfengine/notelayout.h"
#include "pdfengine/page.h"
#include "pdfengine/rows.h"
#include "testing.h"
#include "vocab/labels.h"

namespace nolt::pdfengine {
namespace {

using enginetest::engine;

// The cases pin the order of work. A lone ">" goes but both spaces around it stay, and an unclosed
// "<" takes the rest of the text with it. Entities are decoded after tags are removed, and "&amp;"
// before "&lt;", so a doubly escaped tag comes out as literal "<tag>" instead of vanishing. The
// ends are trimmed last.
TEST(Convert, StripTagsAndSplitLines) {
  struct Case {
    std::string in, want;
  } strip[] = {
      {"<b>Pipe</b> &amp; fittings", "Pipe & fittings"},
      {"a > b", "a  b"},
      {"x <y", "x"},
      {"&amp;lt;tag&amp;gt;", "<tag>"},
      {"  &quot;A&#34; &#39;B&#39;  ", "\"A\" 'B'"},
  };
  for (const auto& c : strip)
    EXPECT_EQ(stripTags(c.in), c.want) << c.in;
  // Both "\r\n" and "\n" end a line, lines are trimmed, and blank ones are dropped, so blank input
  // gives no lines at all.
  EXPECT_EQ(splitLines("Jl. A\r\n\r\n  Kota B  \n"), (std::vector<std::string>{"Jl. A", "Kota B"}));
  EXPECT_TRUE(splitLines("   ").empty());
}

TEST(Convert, EngineInputFromRenderInput) {
  render::Input r = enginetest::referenceInput();
  r.RevisionID = 7;
  Input in = engineInput(r);
  // Revisions are padded to two digits but not cut to two: 7 gives "07" and 100 stays "100".
  EXPECT_EQ(in.Revision, "07");
  r.RevisionID = 100;
  EXPECT_EQ(engineInput(r).Revision, "100");
  EXPECT_EQ(in.CompanyAddress,
            (std::vector<std::string>{"Jl. Industri Raya No. 1", "Batam 29432, Indonesia"}));
  EXPECT_EQ(in.DiscountPercent, "5");
  EXPECT_EQ(in.Closing, r.Labels.Closing);
  ASSERT_EQ(in.Items.size(), 2u);
  EXPECT_FALSE(in.Items[0].Package);
  ASSERT_EQ(in.Items[0].DescLines.size(), 1u);
  EXPECT_EQ(in.Items[0].DescLines[0].Text, "IP65 enclosure");
  ASSERT_TRUE(in.Items[1].Package);
  EXPECT_TRUE(in.Items[1].Package->ShowPrices);
  EXPECT_EQ(in.Items[1].Package->Parts[0].Qty, "2");
  EXPECT_EQ(in.Items[1].Package->Parts[0].Disc, "456.000");
  // The parts of a package live in Package->Parts alone; leaving them in SubItems as well would
  // give the same part two places to be drawn from.
  EXPECT_TRUE(in.Items[1].SubItems.empty());

  // Asking for part prices is not enough to make a package: with no sub-items there is nothing to
  // price, so the item stays an ordinary line.
  render::Item lone;
  lone.ShowSubPrices = true;
  EXPECT_FALSE(engineItems({lone})[0].Package);
}

TEST(Convert, HeadLabels) {
  auto labels = vocab::labels::DefaultLabels();
  // Entries 4 to 6 are the money columns, which get the currency code appended. The code is
  // matched without regard to case, and one that is not known falls back to IDR.
  auto idr = HeadLabels(labels, "IDR");
  EXPECT_EQ(idr[4], "Unit Price IDR");
  EXPECT_EQ(idr[5], "After Disc. IDR");
  EXPECT_EQ(idr[6], "Total IDR");
  EXPECT_EQ(HeadLabels(labels, "usd")[4], "Unit Price USD");
  EXPECT_EQ(HeadLabels(labels, "XYZ")[4], "Unit Price IDR");
}

// Chinese and Japanese have no spaces: lines break between characters, fill the width, never
// pass it, and keep closing punctuation off the start of a line; Latin words around them still
// break only at spaces.
TEST(Measure, WrapBreaksChineseBetweenCharacters) {
  const Engine& e = engine();
  const std::string text = "Pompa 不锈钢离心泵及其配套电机控制柜，安装调试服务。ポンプ設置 Unit";
  // Room for exactly six of the full characters, so lines have to break inside the unspaced text.
  const double maxW = e.Width("不锈钢离心泵", 8.25, false);
  auto lines = e.Wrap(text, 8.25, maxW);
  ASSERT_GE(lines.size(), 4u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(e.Width(line, 8.25, false), maxW) << line;
    EXPECT_FALSE(line.starts_with("，") || line.starts_with("。")) << line;
    joined += line;
  }
  // The Chinese starts on the line of the Latin word before it, rather than on a line of its own.
  EXPECT_TRUE(lines.front().starts_with("Pompa 不")) << lines.front();
  // The last four bytes are compared, which needs a last line of at least four bytes; a shorter
  // one would make substr throw.
  EXPECT_EQ(lines.back().substr(lines.back().size() - 4), "Unit");
  std::string without = text;
  std::erase(without, ' ');
  // Wrap drops the space at which it breaks, so the pieces are compared with the source after
  // removing spaces from both. What is left must match byte for byte, which shows that no
  // character was lost, doubled or cut in half.
  std::erase(joined, ' ');
  EXPECT_EQ(joined, without);
}

TEST(Measure, WrapBreaksByWholeWords) {
  const Engine& e = engine();
  // Empty and blank text give one empty line, not an empty list, so a height counted from the
  // lines still includes one.
  EXPECT_EQ(e.Wrap("", 8.25, 100), std::vector<std::string>{""});
  EXPECT_EQ(e.Wrap(" \t ", 8.25, 100), std::vector<std::string>{""});
  // A word wider than the line breaks at the last character that fits; a character wider than
  // the line stands alone.
  for (double maxW : {5.0, 30.0}) {
    auto pieces = e.Wrap("Supercalifragilistic", 8.25, maxW);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      joined += pieces[i];
      // The size() == 1 exception is for the 5 pt width, where a single letter may be wider than
      // the line and still has to be placed, or wrapping would never advance.
      EXPECT_TRUE(e.Width(pieces[i], 8.25, false) <= maxW || pieces[i].size() == 1) << pieces[i];
      if (i + 1 < pieces.size()) {
        // Filling must be greedy: each piece plus the first letter of the next one has to be too
        // wide. Taking one byte as a letter works because the word is ASCII.
        EXPECT_GT(e.Width(pieces[i] + pieces[i + 1].substr(0, 1), 8.25, false), maxW) << maxW;
      }
    }
    EXPECT_EQ(joined, "Supercalifragilistic");
    EXPECT_GT(pieces.size(), 1u);
  }
  // Only an overlong word breaks: the words around it keep to their lines.
  double alpha = e.Width("alpha", 8.25, false);
  auto lines = e.Wrap("alpha Supercalifragilistic beta", 8.25, alpha * 2);
  // At least four: "alpha", two or more pieces of the long word, and "beta". The pieces do not
  // share a line with either neighbour, even where room is left.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "alpha");
  EXPECT_EQ(lines.back(), "beta");
  std::string middle;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    middle += lines[i];
  EXPECT_EQ(middle, "Supercalifragilistic");
  double joined = e.Width("alpha beta", 8.25, false);
  // Text exactly as wide as the line still fits, and a run of spaces counts as one.
  EXPECT_EQ(e.Wrap("alpha  beta", 8.25, joined), std::vector<std::string>{"alpha beta"});
  // A no-break space is treated as an ordinary break point; 0.01 pt less than the joined width is
  // enough to force the break.
  EXPECT_EQ(e.Wrap("alpha\u00a0beta", 8.25, joined - 0.01),
            (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(e.Wrap("one two three", 8.25, 1000, true), std::vector<std::string>{"one two three"});
}

TEST(Measure, TrackedWidthCountsEveryGlyph) {
  const Engine& e = engine();
  EXPECT_EQ(e.WidthTracked("", 9.75, true, 3.12), 0);
  // Tracking is added after the last glyph too, so one letter is already 3.12 pt wider. Code that
  // centres or right-aligns tracked text has to allow for that trailing space.
  EXPECT_DOUBLE_EQ(e.WidthTracked("Q", 9.75, true, 3.12), e.Width("Q", 9.75, true) + 3.12);
  // size() counts bytes, so this holds while the default title is plain ASCII with one glyph for
  // each letter. At a tracking of 1 the extra width then equals the letter count.
  double label = vocab::labels::DefaultLabels().DocTitle.size();
  EXPECT_NEAR(e.WidthTracked(vocab::labels::DefaultLabels().DocTitle, 9.75, true, 1) -
                  e.WidthTracked(vocab::labels::DefaultLabels().DocTitle, 9.75, true, 0),
              label, 1e-9);
}

TEST(Measure, DeriveGivesTheDocumentGeometry) {
  Input in = withEffectiveLabels(engineInput(enginetest::referenceInput()));
  Metrics m = derive(engine(), in);
  EXPECT_DOUBLE_EQ(m.colX[colNo], 56.25);
  EXPECT_DOUBLE_EQ(m.colX[colDesc], 90);
  EXPECT_DOUBLE_EQ(m.colX[colQty], 240);
  EXPECT_DOUBLE_EQ(m.colX[colUoM], 276.75);
  EXPECT_DOUBLE_EQ(m.colX[colUnit], 315.75);
  EXPECT_DOUBLE_EQ(m.colX[colLast], 540.75);
  // The two pairs of widths share the same 474 pt: 294 + 180 above the table, and 284.4 + 189.6, a
  // 3:2 split, in the footer.
  EXPECT_DOUBLE_EQ(m.infoRightW, 180);
  EXPECT_DOUBLE_EQ(m.infoLeftW, 294);
  // A one-line name and two address lines leave the logo square in charge: the rule at 132.
  EXPECT_DOUBLE_EQ(m.eyebrowTop, 132 + 0.75 + 10.5);
  EXPECT_DOUBLE_EQ(m.footerTncW, 284.4);
  EXPECT_DOUBLE_EQ(m.footerTotW, 189.6);
  // The QR card's height, before export too, so a preview breaks pages as the export will.
  EXPECT_DOUBLE_EQ(m.verifyH, 82.5);
  EXPECT_DOUBLE_EQ(m.tableTop, m.subjectY + m.subjectH + 13.5);
  // Four totals rows: sub-total, discount, PPN, grand total.
  EXPECT_DOUBLE_EQ(m.footerTotalsH, 22.5 + 3 * 11.9625 + 20.55 + 3 * 6);

  // A company name that wraps pushes everything below down by its extra line.
  Input longName = in;
  longName.CompanyName = "PT Perusahaan Teknik Dan Perdagangan Nusantara Raya Sejahtera Abadi";
  const double nameLines = engine().Wrap(longName.CompanyName, 22.5, 408).size();
  // The expected height below depends on the number of extra lines, so the name must really wrap
  // or the check would prove nothing.
  ASSERT_GT(nameLines, 1);
  Input longAddress = in;
  longAddress.CompanyAddress = {"Kawasan Industri Batamindo Blok C No. 12, Jalan Raya Muka Kuning",
                                "Kelurahan Mukakuning, Kecamatan Sei Beduk, Kota Batam",
                                "Kepulauan Riau 29433, Indonesia"};
  Metrics tall = derive(engine(), longAddress);
  EXPECT_GT(tall.eyebrowTop, m.eyebrowTop);
  // Below the letterhead band come a 10.5 pt gap, the 0.75 pt rule and another 10.5 pt gap. The
  // same sum gives 143.25 in the reference, where the band ends at 121.5.
  EXPECT_DOUBLE_EQ(letterheadBand(engine(), longAddress, tall) + 10.5 + 0.75 + 10.5,
                   tall.eyebrowTop);
  Metrics named = derive(engine(), longName);
  // Each extra name line adds 23.625 pt. With two lines the rule sits at 57 + 39.75 + 23.625 + 3 +
  // 10.5 = 133.875, just past the 132 set by the logo; with one line the sum is 110.25 and the
  // logo decides.
  EXPECT_DOUBLE_EQ(named.eyebrowTop,
                   57 + 39.75 + 23.625 * (nameLines - 1) + 3 + 10.5 + 0.75 + 10.5);
}

TEST(Measure, MetaAndRecipientHeights) {
  Input in = withEffectiveLabels(engineInput(enginetest::referenceInput()));
  Metrics m = derive(engine(), in);
  double base = metaHeight(engine(), in, m);
  // This comes to 88.5 pt, which makes the info block 9 + 88.5 + 1.5 = 99 pt when the meta stack
  // is the taller side.
  EXPECT_DOUBLE_EQ(base, 12 * 4 + 22.5 + 18);
  Input wrapped = in;
  wrapped.QuoteNumber = "QUO/2026/12/0001 REVISION-A BRANCH-BATAM";
  // The value gets what the 180 pt column leaves after 25.5 pt and the label width, so longer
  // labels can also make a number wrap.
  const double quoteLines =
      engine().Wrap(wrapped.QuoteNumber, 8.25, 180 - 25.5 - metaLabelWidth(engine(), in)).size();
  ASSERT_GT(quoteLines, 1);
  EXPECT_DOUBLE_EQ(metaHeight(engine(), wrapped, m), base + 12 * (quoteLines - 1));

  // The recipient card only outgrows the meta stack with a long address; a long name wraps
  // inside the card and grows it.
  EXPECT_DOUBLE_EQ(infoHeight(engine(), in, m), 9 + base + 1.5);
  Input longName = in;
  longName.RecipientName = "Prof. Dr. Ir. Bambang Sutrisno Wicaksono Hadiningrat, M.Eng.";
  longName.RecipientAddress =
      "Gedung Menara Sudirman Lantai 21, Jalan Jenderal Sudirman Kaveling 60, Jakarta Selatan";
  auto lines = recipientLines(engine(), longName, m.infoLeftW);
  ASSERT_GT(lines.name.size(), 1u);
  // One name line and one address line need 3.75 + 12 + 77.25 = 93 pt, below the 99 of the meta
  // side. A second name line makes it at least 105, and the card takes over.
  EXPECT_DOUBLE_EQ(
      infoHeight(engine(), longName, m),
      std::max(3.75 + 12.0 * lines.address.size() + 77.25 + 12.0 * (lines.name.size() - 1),
               9 + base + 1.5));
}

TEST(Measure, RowsOfEachLineForm) {
  Input in = withEffectiveLabels(engineInput(enginetest::referenceInput()));
  in.Items[0].DescLines.push_back({"1.2", "Door switch"});
  Item unpriced = in.Items[1];
  unpriced.No = 3;
  // Without prices the package is laid out as an ordinary main row, and its parts become Scope
  // rows instead of Part rows. With prices it starts with ParentTitle.
  unpriced.Package->ShowPrices = false;
  unpriced.Package->Parts.push_back(unpriced.Package->Parts[0]);
  in.Items.push_back(unpriced);
  Metrics m = derive(engine(), in);
  auto rows = measureRows(engine(), in, m);
  std::vector<RowKind> kinds;
  for (const auto& r : rows)
    kinds.push_back(r.kind);
  using K = RowKind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Main, K::Scope, K::Scope, K::ParentTitle, K::Part, K::Part,
                                   K::Main, K::Scope, K::Scope, K::Scope}));
  EXPECT_DOUBLE_EQ(rows[0].height, 15 + 11.25 + 1.5);  // one line: the 15.95 px minimum
  EXPECT_DOUBLE_EQ(rows[1].height, 9 + 11.25 + 1.5);
  // A part with one bullet: 15.4 + 6 + 3 + 15.4 = 39.8 px, floored to 39.
  EXPECT_DOUBLE_EQ(rows[4].height, 9 + 0.75 * 39 + 1.5);
  EXPECT_EQ(rows[4].item->No, 2);
  EXPECT_EQ(rows[4].part->SubNo, "2.1");

  // Fifteen lines are 231 px exactly, not 230.
  std::vector<SubLine> none;
  EXPECT_DOUBLE_EQ(rowHeight(15, none, 15), 15 + 0.75 * 231 + 1.5);
  std::vector<SubLine> two = {{"a", true}, {"b", true}};
  // Two bullets without description lines: 6 px before the block, 3 px for each bullet and 2 x
  // 15.4 px of text make 42.8, floored to 42. At 0.75 pt per px that is 31.5, and with the 9 and
  // 1.5 pt it becomes 42 pt.
  EXPECT_DOUBLE_EQ(rowHeightWithMin(0, two, 2, 9, 0), 9 + 0.75 * std::floor(6 + 6 + 30.8) + 1.5);
}

TEST(Measure, TotalsRows) {
  Input in = withEffectiveLabels(engineInput(enginetest::referenceInput()));
  in.DiscountPercent = "10";
  auto rows = totalsRows(engine(), in);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].label, "Sub Total");
  EXPECT_EQ(rows[0].value, "Rp4.887.000");
  EXPECT_EQ(rows[1].label, "Discount (10%)");
  EXPECT_EQ(rows[1].colour, engine().pal().Green);
  EXPECT_TRUE(rows[3].grand);
  // A zero amount removes its row altogether, leaving the sub-total and the grand total. The
  // height then counts one ordinary row of 11.9625 + 6 pt.
  in.DiscountAmount = in.PpnAmount = 0;
  rows = totalsRows(engine(), in);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(totalsHeight(rows), 22.5 + 11.9625 + 6 + 20.55);
}

TEST(Measure, NoteLayout) {
  Input in = withEffectiveLabels(engineInput(enginetest::referenceInput()));
  Metrics m = derive(engine(), in);
  in.Note = "Intro\n- a\n- b\nAfter";
  auto lines = noteLines(engine(), in, m);
  // Four text lines and two spacers: the gaps before and after the list are entries of their own,
  // at indexes 1 and 4, and carry no text. Code that walks the lines must handle both sorts.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].spans[0].Text, "Intro");
  EXPECT_DOUBLE_EQ(lines[1].gap, 3.3);
  EXPECT_TRUE(lines[2].bullet && lines[3].bullet);
  EXPECT_DOUBLE_EQ(lines[4].gap, 4.5375);
  EXPECT_EQ(lines[5].spans[0].Text, "After");
  EXPECT_DOUBLE_EQ(noteHeight(engine(), in, m), 3.3 + 4.5375 + 35.55 + 4 * 11.9625);

  // Only the first number of a list is taken from the text; later markers count up from it, so 3,
  // 7, 9 becomes 3, 4, 5.
  in.Note = "3. one\n7. two\n9. three";
  lines = noteLines(engine(), in, m);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].marker, "3.");
  EXPECT_EQ(lines[1].marker, "4.");
  EXPECT_EQ(lines[2].marker, "5.");

  // The start value is the largest signed 64-bit integer, so counting on in that type would
  // overflow. The next marker must still be one higher.
  in.Note = "9223372036854775807. last\n1. wraps on";
  lines = noteLines(engine(), in, m);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].marker, "9223372036854775808.");

  // Mixed styles in one word stay one word; spaces collapse.
  SpanLine spans = {{"a  **", false, false}, {"bold", true, false}, {"er and", false, false}};
  // A word is itself a list of spans, so a change of style does not allow a line break. The three
  // words are "a", "**bolder" with its middle in bold, and "and".
  auto words = noteWords(spans);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1],
            (SpanLine{{"**", false, false}, {"bold", true, false}, {"er", false, false}}));
}

TEST(Paths, RoundedAndDisc) {
  // The radius is limited to half the shorter side, 4 / 2 = 2, so opposite corners cannot overlap.
  // A plain rectangle has 6 path steps and each rounded corner adds one: 7 with one corner, 10
  // with four.
  Path p = roundedPath(0, 0, 10, 4, 5, 5, 5, 5);
  ASSERT_EQ(p.size(), 10u);
  EXPECT_DOUBLE_EQ(p[0].pts[0].x, 2);  // every radius limited to 2
  EXPECT_EQ(roundedPath(0, 0, 10, 10, 0, 3, 0, 0).size(), 7u);
  EXPECT_EQ(roundedPath(0, 0, 10, 10, 0, 0, 0, 0).size(), 6u);
  EXPECT_EQ(discPath(5, 5, 3).size(), 6u);
}

TEST(Pagination, PlanFragment) {
  std::vector<std::string> lines(10, "x");
  std::vector<SubLine> subs = {{"a", true}, {"b", false}, {"c", true}};
  // Everything of the lines and two bullet lines fit; bullets never follow cut lines.
  double twoBullets = rowHeightWithMin(10, subs, 2, 15, 15.95);
  auto f = planFragment(lines, subs, RowKind::Main, true, twoBullets);
  ASSERT_OK(f);
  EXPECT_EQ(f->lines, 10u);
  EXPECT_EQ(f->subs, 2u);
  EXPECT_DOUBLE_EQ(f->height, twoBullets);
  // Four lines take 15 + 0.75 * 61 + 1.5 = 62.25 pt and five take 74.25, so the spare 0.5 pt does
  // not admit a fifth line.
  f = planFragment(lines, subs, RowKind::Main, true, rowHeight(4, {}, 15) + 0.5);
  ASSERT_OK(f);
  EXPECT_EQ(f->lines, 4u);
  EXPECT_EQ(f->subs, 0u);
  // A fragment may start with bullets when the description lines are already used up, as in the
  // rest of a split row.
  f = planFragment({}, subs, RowKind::Part, false, rowHeightWithMin(0, subs, 1, 9, 0));
  ASSERT_OK(f);
  EXPECT_EQ(f->subs, 1u);
  auto none = planFragment(lines, subs, RowKind::Main, true, 10);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "pdfengine: no description line fits in 10.00pt");
  // With neither lines nor bullets to place, the plan is an error even with 500 pt free, not an
  // empty fragment.
  EXPECT_FALSE(planFragment({}, {}, RowKind::Scope, false, 500));
}

}  // namespace
}  // namespace nolt::pdfengine
