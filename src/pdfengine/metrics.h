// Layout metrics: the page geometry and the heights of the fixed blocks, computed once per
// document before anything is drawn. The constants come from the document's HTML design, in
// CSS pixels converted at 0.75 pt per pixel, so both forms of the document break pages alike.
// Points throughout, origin top-left, y downwards.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "pdfengine/engine.h"
#include "pdfengine/layoutinput.h"

namespace nolt::pdfengine {

constexpr double px(double v) {
  return 0.75 * v;
}

// Comparisons of laid-out lengths allow this much, so exact products are not lost to binary
// rounding (15 lines of 15.4 px are 231 px, not 230.99999...).
inline constexpr double kEpsilon = 1e-9;

inline constexpr double kPageW = 595.91998, kPageH = 841.91998;

inline constexpr double contentPadPx = 24, cardRadiusPx = 10, ribbonH = 10, contentGapPx = 18;
inline constexpr double leadPadYTop = 16, leadPadYBot = 14, h1SizePx = 30, leadPSizePx = 12;
inline constexpr double brandMaxW = 380, eyebrowPx = 13, eyebrowPadTop = 14, contentPadTop = 14;
inline constexpr double contentPadBot = 26, cardPadX = 14, cardPadY = 12, metaPadX = 16;
inline constexpr double metaPadY = 14, metaGapX = 14, metaMinW = 240, metaGapY = 8;
inline constexpr double subjectLblPx = 110, subjectLblPadPx = 12, tdPadPx = 10, headRowPx = 48;
inline constexpr double footPadPx = 14, footGapPx = 14, tncMarginH3 = 8, tncPPGap = 4;
inline constexpr double totalsGap = 8, grandPadTop = 8, verifyGapPx = 18;
inline constexpr double noteBorderPx = 1, noteAccentPx = 3, notePadX = 14, notePadY = 12;
inline constexpr double noteLabelPx = 12, noteLabelGapPx = 4, noteListIndentPx = 12;
inline constexpr double noteMarkerW = 9, noteBulletSizePx = 3, noteBulletGapPx = 3;
inline constexpr double subGapPx = 6, liMarginPx = 3, subIndentPx = 16, subRowPadPx = 6;
inline constexpr double subRowIndentPx = 30, subBulletIndentPx = 30, railLeftPx = 18;
inline constexpr double railWidthPx = 2, subNumPx = 10, parentPadTopPx = 10, parentPadBotPx = 10;
inline constexpr double radiusSmPx = 8, qrCardPx = 110, totalsLabelGapPx = 12, grandRulePx = 2;

// Lengths in points that recur across the blocks, named for what they are in the design.
inline constexpr double kRule = px(1);                      // every border, rule and separator
inline constexpr double kCellPad = px(tdPadPx);             // a table cell's padding
inline constexpr double kTextDrop = 9;                      // a body line's baseline under its top
inline constexpr double kCardInset = kRule + px(cardPadX);  // a card's text from its outer edge
inline constexpr double kMetaInset = kRule + px(metaPadX);  // the meta card's text from its edge
inline constexpr double kLogoSize = px(86);                 // the letterhead's logo square
inline constexpr double kUnderGap = px(12);                 // a decorative card under a shorter one
inline constexpr double kClosingTop = 3;         // the closing sentence's own margin above it
inline constexpr double kDecorMinH = 2 * kRule;  // a decorative card shows at least its borders
inline constexpr double kLogoGap = 12;  // the company name's wrap width keeps clear of the logo
// The widest a meta label is drawn: half the meta card's inner width, so that an overridden
// label never takes the values' half (it is printed smaller instead).
inline constexpr double metaLabelMaxW = (px(metaMinW) - 2 * kMetaInset) / 2;

// The letterhead from the top of its band: the company name's first baseline and line pitch,
// the address's first baseline and line pitch, and how far the address reaches below its last
// baseline.
inline constexpr double kNameLineHeight = 1.05;
inline constexpr double kNameDrop = 19.5, kNamePitch = px(h1SizePx) * kNameLineHeight;
inline constexpr double kAddressDrop = 39.75, kAddressPitch = 12.75, kAddressDescent = 3;

// A table row's top and bottom padding together: a line's own and title rows, part and scope
// rows; and the least content of a row that shows figures, one figure line (11 px x 1.45) in px.
inline constexpr double kRowPadY = 2 * kCellPad, kSubRowPadY = 2 * px(subRowPadPx);
inline constexpr double kFigureMinPx = 15.95;

// Text sizes (points) and line pitches.
inline constexpr double bodySizePx = 11;
inline constexpr double kBodySize = px(bodySizePx), kHeadSize = 7.5;
inline constexpr double kCardHeadSize = 9;  // card headings and the grand-total row
inline constexpr double kRecipientNameSize = 9.75;
inline constexpr double kRowLinePx = 15.4;    // a table text line, counted for heights
inline constexpr double kDrawPitch = 11.625;  // table text lines as drawn
inline constexpr double kCardPitch = 12;      // recipient, meta and subject lines
// The line height, in ems, of the terms, the note, the closing, single-line cells and the
// verification code; kLinePitch is a body line of them.
inline constexpr double kLineHeight = 1.45, kLinePitch = kBodySize * kLineHeight;

// Heights of fixed pieces of the footer cards: the terms heading's line (12 px x 1.45) with its
// margin, 25.4 px; the grand-total row (its padding, rule and 12 px x 1.45 line), 27.4 px.
inline constexpr double kTermsHeadH = 19.05, kGrandRowH = 20.55;

// Column indices of the item table.
enum Col {
  colNo = 0,
  colDesc = 1,
  colQty = 2,
  colUoM = 3,
  colUnit = 4,
  colAfter = 5,
  colTotal = 6,
  colLast = 7
};
inline constexpr std::array<double, 8> colOffsetsPx = {0, 45, 245, 294, 346, 446, 546, 646};

struct Metrics {
  double cardX = 37.5, cardY = 36.75, cardW = 522, cardH = 768.75, cardBottom = 805.5;
  double innerX = 56.25, innerW = 484.5, tableX = 56.25, tableW = 484.5;
  std::array<double, 8> colX{};
  double eyebrowTop = 0, contentTopY = 0;
  double infoLeftW = 0, infoRightW = 0, infoH = 0;
  double subjectY = 0, subjectH = 0, tableTop = 0;
  double noteH = 0;
  double footerTncW = 0, footerTotW = 0, footerCardsH = 0, footerTncH = 0;
  double footerTotalsH = 0, footerTotalsDecorH = 0;
  double closingH = 0, verifyH = 0, footerH = 0;
};

std::array<double, 8> columnEdges(double tableX, double tableW);

// The input with every blank label holding its default.
Input withEffectiveLabels(Input in);

// Everything below the letterhead is placed from here; `in` should carry effective labels.
Metrics derive(const Engine& e, const Input& in);

// The letterhead's lower edge (logo square or text, whichever reaches lower): both `derive` and
// the letterhead drawing use it, so the rule under it never cuts the title.
double letterheadBand(const Engine& e, const Input& in, const Metrics& m);

// The recipient card's wrapped texts: name, company and address lines.
struct RecipientLines {
  std::vector<std::string> name, company, address;
};
RecipientLines recipientLines(const Engine& e, const Input& in, double leftW);

// (label, value) of the four meta rows in order, and the longest label's bold width.
std::array<std::pair<std::string, std::string>, 4> metaRows(const Input& in);
// The bold width of the longest meta label, at most metaLabelMaxW.
double metaLabelWidth(const Engine& e, const Input& in);

double infoHeight(const Engine& e, const Input& in, const Metrics& m);
double metaHeight(const Engine& e, const Input& in, const Metrics& m);
double subjectHeight(const Engine& e, const Input& in, const Metrics& m);
double noteHeight(const Engine& e, const Input& in, const Metrics& m);
double tncHeight(const Engine& e, const Input& in, double w);
double verifyHeight(const Input& in);

// One row of the totals card; the value carries the currency symbol.
struct TotalRow {
  std::string label, value;
  std::string colour;  // empty: the palette's Emphasis
  bool grand = false;
};
std::vector<TotalRow> totalsRows(const Engine& e, const Input& in);
double totalsHeight(const std::vector<TotalRow>& rows);

}  // namespace nolt::pdfengine
