#include "pdfengine/blocks.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "pdfengine/convert.h"
#include "pdfengine/notelayout.h"
#include "pdfengine/structure.h"
#include "render/content.h"
#include "vocab/labels.h"

namespace nolt::pdfengine {
namespace {

Run text(std::string s, double x, double baseline, double size, std::string color,
         bool bold = false) {
  Run r;
  r.text = std::move(s);
  r.x = x;
  r.baseline = baseline;
  r.size = size;
  r.color = std::move(color);
  r.bold = bold;
  return r;
}

// Where a right-aligned or centred text starts: a text too wide for its place overflows to the
// right of the content's left edge rather than off the page.
double startX(double x) {
  return std::max(x, Metrics{}.innerX);
}

Run rightAligned(const Engine& e, std::string s, double right, double baseline, double size,
                 std::string color, bool bold = false) {
  double w = e.Width(s, size, bold);
  return text(std::move(s), startX(right - w), baseline, size, std::move(color), bold);
}

// A card: filled, outlined and rounded.
Box card(double x, double y, double w, double h, std::string fill, std::string stroke,
         double radius) {
  Box b = fillBox(x, y, w, h, std::move(fill));
  b.stroke = std::move(stroke);
  b.lw = kRule;
  b.radius = radius;
  return b;
}

// The decorative card under a shorter card: outlined, rounded, filled with a gradient.
Box decorCard(const Engine& e, double x, double y, double w, double h) {
  Box b = card(x, y, w, h, "", e.pal().Edge, px(cardRadiusPx));
  b.gradient = Ramp{e.pal().Decor0, e.pal().Decor1};
  return b;
}

// The size at which `s` fits `avail` points: `size`, or smaller for a text that would overflow.
double fittedSize(const Engine& e, std::string_view s, double size, double avail, bool bold) {
  double w = e.Width(s, size, bold);
  return w > avail && w > 0 ? size * avail / w : size;
}

double centeredBlockTop(double top, double bodyH, double padY, std::size_t lineCount) {
  return top + padY +
         std::max((bodyH - 2 * padY - kDrawPitch * static_cast<double>(lineCount)) / 2, 0.0);
}

// A cell's inner width is its column's less the rule and the padding on both sides.
constexpr double kCellInsets = kRule + 2 * kCellPad;

void centeredInColumn(const Engine& e, Page& page, const Metrics& m, int col, std::string s,
                      double baseline, double size, std::string color, bool bold = false) {
  double w = e.Width(s, size, bold);
  double x = startX(m.colX[col] + (m.colX[col + 1] - m.colX[col] - w) / 2);
  page.add(text(std::move(s), x, baseline, size, std::move(color), bold));
}

// Lines centred on midY, `pitch` apart.
double centredLine(double midY, std::size_t n, std::size_t i, double pitch) {
  return midY - static_cast<double>(n - 1) * pitch / 2 + pitch * static_cast<double>(i);
}

// `whole`: the text stays on one line, smaller when it is too wide (a unit is one word, and a
// word broken in two, "Quart" over "er", reads as two).
void drawQtyCell(const Engine& e, Page& page, const Metrics& m, int col, double top, double bodyH,
                 double padY, const std::string& value, const std::string& ink, bool fit,
                 bool whole = false) {
  if (value.empty()) return;
  double w = m.colX[col + 1] - m.colX[col] - kRule - 2 * kCellPad;
  auto lines = whole ? std::vector<std::string>{value} : e.Wrap(value, kBodySize, w);
  double first = centeredBlockTop(top, bodyH, padY, lines.size()) + kTextDrop;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    // A quantity too long for its narrow cell is printed smaller rather than spilling over.
    double size = fit ? fittedSize(e, lines[j], kBodySize, w, false) : kBodySize;
    double lw = e.Width(lines[j], size, false);
    double x = startX(m.colX[col] + kRule + kCellPad + (w - lw) / 2);
    page.add(text(std::move(lines[j]), x, first + kDrawPitch * static_cast<double>(j), size, ink));
  }
}

void drawPriceCell(const Engine& e, Page& page, const Metrics& m, int col, double top, double bodyH,
                   const std::string& value, const std::string& ink) {
  if (value.empty()) return;
  double sizePx = render::PriceSizePx(value);
  double avail = m.colX[col + 1] - m.colX[col] - kCellInsets;
  double size = fittedSize(e, value, px(sizePx), avail, false);
  double w = e.Width(value, size, false);
  double x = m.colX[col] + kRule + kCellPad + (avail - w) / 2;
  // A smaller figure sits as high in its line as body text does, in proportion to its size.
  double baseline = centeredBlockTop(top, bodyH, kCellPad, 1) + sizePx * kTextDrop / bodySizePx;
  page.add(text(value, x, baseline, size, ink));
}

// A part number's baseline under its block's top: 10 px text dropped 9/11 of its size, as the
// design rounds it.
constexpr double kSubNoDrop = 8.1818;

void drawSubNumber(const Engine& e, Page& page, const Metrics& m, double top, double bodyH,
                   double padY, const std::string& number) {
  centeredInColumn(e, page, m, colNo, number, centeredBlockTop(top, bodyH, padY, 1) + kSubNoDrop,
                   px(subNumPx), e.pal().SubNo);
}

bool perCell(RowKind k) {
  return k == RowKind::Main || k == RowKind::Part;
}

void drawFrame(const Engine& e, Page& page, const Metrics& m, const ClipRegion& clip, double top,
               double bodyH, RowKind kind, bool isEven) {
  const auto& pal = e.pal();
  const auto& x = m.colX;
  if (isEven) {
    if (perCell(kind)) {
      for (int i = 0; i < colLast; ++i) {
        page.add(fillBox(x[i] + kRule, top, x[i + 1] - x[i] - kRule, bodyH, pal.Surface, clip));
      }
    } else {
      page.add(fillBox(m.tableX + kRule, top, m.tableW - 2 * kRule, bodyH, pal.Surface, clip));
    }
  }
  int lastRule = perCell(kind) ? colTotal : colDesc;
  for (int i = 1; i <= lastRule; ++i)
    page.add(fillBox(x[i], top, kRule, bodyH, pal.Rule, clip));
  page.add(fillBox(m.tableX, top, kRule, bodyH, pal.Rule, clip));
  page.add(fillBox(m.tableX + m.tableW - kRule, top, kRule, bodyH, pal.Rule, clip));
  page.add(fillBox(m.tableX, top + bodyH, m.tableW, kRule, pal.Rule, clip));
  if (kind == RowKind::Part || kind == RowKind::Scope) {
    page.add(fillBox(x[colDesc] + kRule + px(railLeftPx), top + kRule, px(railWidthPx),
                     bodyH - kRule, pal.Rail, clip));
  }
}

// The cells of one row as structure elements, in reading order: number, description, then
// the figures (-1 for each when the page is not tagged).
struct RowCells {
  int no = -1, desc = -1;
  std::array<int, 5> figures{-1, -1, -1, -1, -1};  // qty, unit, unit price, after disc., total
};

RowCells rowCells(Page& page, RowKind kind) {
  RowCells c;
  if (!page.tags) return c;
  int tr = element(page, page.tags->table, "TR");
  c.no = element(page, tr, "TD");
  c.desc = element(page, tr, "TD");
  if (perCell(kind)) {
    for (int& f : c.figures)
      f = element(page, tr, "TD");
  }
  return c;
}

void drawNumber(const Engine& e, Page& page, const Metrics& m, double top, double bodyH,
                const RowBlock& row) {
  if (row.kind == RowKind::Main || row.kind == RowKind::ParentTitle) {
    centeredInColumn(e, page, m, colNo, fmt::format("{}", row.item->No),
                     centeredBlockTop(top, bodyH, kCellPad, 1) + kTextDrop, kBodySize, e.pal().Ink);
  } else {
    drawSubNumber(e, page, m, top, bodyH, px(subRowPadPx), row.part->SubNo);
  }
}

void drawFigures(const Engine& e, Page& page, const Metrics& m, double top, double bodyH,
                 const RowBlock& row, const RowCells& cells) {
  if (row.kind != RowKind::Main && row.kind != RowKind::Part) return;
  const bool main = row.kind == RowKind::Main;
  const std::string& ink = main ? e.pal().Ink : e.pal().SubInk;
  const double padY = main ? kCellPad : px(subRowPadPx);
  const Item& item = *row.item;
  const std::string& qty = main ? item.Qty : row.part->Qty;
  const std::string& uom = main ? item.UoM : row.part->UoM;
  const std::string& unit = main ? item.UnitPrice : row.part->UnitPrice;
  const std::string& disc = main ? item.Disc : row.part->Disc;
  const std::string& total = main ? item.Total : row.part->Total;
  {
    Tagged t(page, cells.figures[0]);
    drawQtyCell(e, page, m, colQty, top, bodyH, padY, qty, ink, true);
  }
  {
    Tagged t(page, cells.figures[1]);
    drawQtyCell(e, page, m, colUoM, top, bodyH, padY, uom, ink, true, true);
  }
  const std::pair<int, const std::string*> prices[] = {
      {colUnit, &unit}, {colAfter, &disc}, {colTotal, &total}};
  for (std::size_t i = 0; i < 3; ++i) {
    Tagged t(page, cells.figures[i + 2]);
    drawPriceCell(e, page, m, prices[i].first, top, bodyH, *prices[i].second, ink);
  }
}

void drawRowText(const Engine& e, Page& page, const Metrics& m, double top, const RowBlock& row) {
  const auto& pal = e.pal();
  double x = 0, baseline = 0, bulletX = 0;
  std::string colour;
  switch (row.kind) {
    case RowKind::Main:
      x = m.colX[colDesc] + kCellPad, baseline = top + kCellPad + kTextDrop,
      bulletX = x + px(subIndentPx);
      colour = pal.Ink;
      break;
    case RowKind::ParentTitle:
      x = m.colX[colDesc] + kRule + kCellPad, baseline = top + px(parentPadTopPx) + kTextDrop,
      bulletX = x;
      colour = pal.Ink;
      break;
    case RowKind::Scope:
    case RowKind::Part:
      x = m.colX[colDesc] + kRule + px(subRowIndentPx),
      baseline = top + px(subRowPadPx) + kTextDrop;
      bulletX = x + px(subBulletIndentPx);
      colour = pal.SubInk;
      break;
  }
  for (const std::string& line : row.lines) {
    page.add(text(line, x, baseline, kBodySize, colour));
    baseline += kDrawPitch;
  }
  if (row.kind != RowKind::ParentTitle) drawBullets(e, page, bulletX, baseline, row.subs, colour);
}

// Drawn in reading order, the description before the figures, so that readers which follow
// the content rather than the structure read a row as it is meant.
void drawRow(const Engine& e, Page& page, const Metrics& m, const ClipRegion& clip, double top,
             const RowBlock& row, bool isEven, bool figures) {
  double bodyH = row.height - kRule;
  drawFrame(e, page, m, clip, top, bodyH, row.kind, isEven);
  if (!figures) {
    Tagged t(page, page.tags ? page.tags->continued : -1);
    drawRowText(e, page, m, top, row);
    return;
  }
  RowCells cells = rowCells(page, row.kind);
  if (page.tags) page.tags->continued = cells.desc;
  {
    Tagged t(page, cells.no);
    drawNumber(e, page, m, top, bodyH, row);
  }
  {
    Tagged t(page, cells.desc);
    drawRowText(e, page, m, top, row);
  }
  drawFigures(e, page, m, top, bodyH, row, cells);
}

}  // namespace

void drawPageChrome(const Engine& e, Page& page, const Input& in, const Metrics& m) {
  Box ribbon;
  ribbon.x = m.cardX + kRule;
  ribbon.y = m.cardY + kRule;
  ribbon.w = m.cardW - 2 * kRule;
  ribbon.h = px(ribbonH);
  ribbon.gradient = Ramp{e.pal().Deep, e.pal().Accent};
  page.add(std::move(ribbon));
  drawBrand(e, page, in, m);
  {
    Tagged t(page, element(page, 0, "H1"));
    drawEyebrow(e, page, in, m);
  }
  drawInfoRow(e, page, in, m);
  drawSubject(e, page, in, m);
}

void drawBrand(const Engine& e, Page& page, const Input& in, const Metrics& m) {
  const auto& pal = e.pal();
  double top = m.cardY + kRule + px(ribbonH) + px(leadPadYTop);
  double h1W = m.innerW - kLogoSize - kLogoGap;
  auto name = e.Wrap(in.CompanyName, px(h1SizePx), h1W);
  std::optional<Tagged> letterhead(std::in_place, page, element(page, 0, "P"));
  for (std::size_t j = 0; j < name.size(); ++j) {
    page.add(text(name[j], m.innerX, top + kNameDrop + kNamePitch * static_cast<double>(j),
                  px(h1SizePx), pal.Accent, true));
  }
  std::string address;
  for (const std::string& l : in.CompanyAddress)
    address += (address.empty() ? "" : " ") + l;
  // Extra name lines push the address down, as the band's height already counts them.
  double below = kNamePitch * static_cast<double>(name.size() - 1);
  auto lines = e.Wrap(address, px(leadPSizePx), px(brandMaxW));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    page.add(text(lines[i], m.innerX,
                  top + kAddressDrop + below + kAddressPitch * static_cast<double>(i),
                  px(leadPSizePx), pal.Secondary));
  }
  letterhead.reset();
  if (!in.LogoPNG.empty()) {
    Tagged t(page, element(page, 0, "Figure", "Logo of " + in.CompanyName));
    page.add(picture(in.LogoPNG, m.innerX + m.innerW - kLogoSize, top, kLogoSize, kLogoSize));
  }
  page.add(fillBox(m.cardX + kRule, letterheadBand(e, in, m) + px(leadPadYBot), m.cardW - 2 * kRule,
                   kRule, pal.Rule));
}

// The document title: its letter spacing, its baseline under the line's top, and the width the
// design gives the default title (114 px). The hairline after it starts kTitleRuleGap right of
// the title and lies kTitleRuleDrop under the line's top.
constexpr double kTitleTracking = 3.12, kTitleDrop = 9.75, kTitleWidth = 85.5;
constexpr double kTitleRuleGap = 9, kTitleRuleDrop = 6.75;

double eyebrowLabelWidth(const Engine& e, std::string_view title) {
  static const std::string d = vocab::labels::DefaultLabels().DocTitle;
  if (title == d) return kTitleWidth;
  return kTitleWidth + e.WidthTracked(title, px(eyebrowPx), true, kTitleTracking) -
         e.WidthTracked(d, px(eyebrowPx), true, kTitleTracking);
}

void drawEyebrow(const Engine& e, Page& page, const Input& in, const Metrics& m) {
  double top = m.eyebrowTop;
  Run title =
      text(in.Labels.DocTitle, m.innerX, top + kTitleDrop, px(eyebrowPx), e.pal().Deep, true);
  title.tracking = kTitleTracking;
  page.add(std::move(title));
  double ruleX = m.innerX + eyebrowLabelWidth(e, in.Labels.DocTitle) + kTitleRuleGap;
  double w = m.innerX + m.innerW - ruleX;
  if (w > 0) page.add(fillBox(ruleX, top + kTitleRuleDrop, w, kRule, e.pal().Edge));
}

// The recipient card: the heading's baseline under the card's top, the name's under the
// heading's, and the extra space above the "Address:" label.
constexpr double kRecipientHeadDrop = 19.5, kRecipientNameDrop = 19.5, kAddressLabelGap = 4.5;

void drawInfoRow(const Engine& e, Page& page, const Input& in, const Metrics& m) {
  const auto& pal = e.pal();
  double top = m.contentTopY, leftW = m.infoLeftW, rightW = m.infoRightW, h = m.infoH;
  page.add(card(m.innerX, top, leftW, h, pal.Surface, pal.Edge, px(cardRadiusPx)));
  double ix = m.innerX + kRule + px(cardPadX);
  double by = top + kRecipientHeadDrop;
  RecipientLines r = recipientLines(e, in, leftW);
  std::optional<Tagged> recipient(std::in_place, page, element(page, 0, "P"));
  // A label is one line by design: an override longer than its space is printed smaller.
  page.add(
      text(in.Labels.RecipientHeading, ix, by,
           fittedSize(e, in.Labels.RecipientHeading, kCardHeadSize, leftW - 2 * kCardInset, true),
           pal.Accent, true));
  double y = by + kRecipientNameDrop;
  for (const std::string& l : r.name) {
    page.add(text(l, ix, y, kRecipientNameSize, pal.Deep, true));
    y += kCardPitch;
  }
  for (const std::string& l : r.company) {
    page.add(text(l, ix, y, kBodySize, pal.Ink, true));
    y += kCardPitch;
  }
  y += kAddressLabelGap;
  page.add(text("Address:", ix, y, kBodySize, pal.Ink, true));
  y += kCardPitch;
  for (const std::string& l : r.address) {
    page.add(text(l, ix, y, kBodySize, pal.Ink));
    y += kCardPitch;
  }

  recipient.reset();
  double rightX = m.innerX + leftW + px(metaGapX);
  double metaH = metaHeight(e, in, m);
  page.add(card(rightX, top, rightW, metaH, pal.Surface, pal.Edge, px(cardRadiusPx)));
  double labelW = metaLabelWidth(e, in);
  double valueX = rightX + rightW - kMetaInset;
  double valueW = valueX - (rightX + kMetaInset) - labelW;
  double my = top + kRule + px(metaPadY);
  auto rows = metaRows(in);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    Tagged fact(page, element(page, 0, "P"));
    page.add(text(rows[k].first, rightX + kMetaInset, my + kTextDrop,
                  fittedSize(e, rows[k].first, kBodySize, labelW, true), pal.Deep, true));
    auto lines = e.Wrap(rows[k].second, kBodySize, valueW);
    for (std::size_t j = 0; j < lines.size(); ++j) {
      page.add(rightAligned(e, lines[j], valueX,
                            my + kTextDrop + kCardPitch * static_cast<double>(j), kBodySize,
                            pal.Emphasis, true));
    }
    my += kCardPitch * static_cast<double>(lines.size());
    if (k + 1 < rows.size()) my += px(metaGapY);
  }
  if (h - metaH - kUnderGap > 0)
    page.add(decorCard(e, rightX, top + metaH + kUnderGap, rightW, h - metaH - kUnderGap));
}

// How far below the subject band's middle a line centred in it has its baseline.
constexpr double kBandTextDrop = 2.44;

void drawSubject(const Engine& e, Page& page, const Input& in, const Metrics& m) {
  const auto& pal = e.pal();
  double y = m.subjectY, h = m.subjectH, r = px(cardRadiusPx), lblW = px(subjectLblPx);
  ClipRegion clip{m.innerX + kRule, y + kRule, m.innerW - 2 * kRule, h - 2 * kRule, r, r, r, r};
  page.add(card(m.innerX, y, m.innerW, h, pal.Surface, pal.Edge, r));
  page.add(fillBox(m.innerX + kRule, y + kRule, lblW, h - 2 * kRule, pal.Deep, clip));
  page.add(fillBox(m.innerX + kRule + lblW, y + kRule, m.innerW - 2 * kRule - lblW, h - 2 * kRule,
                   pal.Surface, clip));
  double midY = y + h / 2 + kBandTextDrop;
  Tagged t(page, element(page, 0, "P"));
  auto label = e.Wrap(in.Labels.Subject, kBodySize, lblW - 2 * px(subjectLblPadPx));
  for (std::size_t i = 0; i < label.size(); ++i) {
    double w = e.Width(label[i], kBodySize, true);
    page.add(text(label[i], startX(m.innerX + kRule + (lblW - w) / 2),
                  centredLine(midY, label.size(), i, kLinePitch), kBodySize, pal.Paper, true));
  }
  double valueW = m.innerW - lblW - 2 * kRule - 2 * px(cardPadX);
  auto value = e.Wrap(in.Subject, kBodySize, valueW, true);
  for (std::size_t i = 0; i < value.size(); ++i) {
    page.add(text(value[i], m.innerX + kRule + lblW + px(cardPadX),
                  centredLine(midY, value.size(), i, kLinePitch), kBodySize, pal.Emphasis, true));
  }
}

// The head texts' baseline under the head's top, and the room a head text leaves in its column;
// a wider one is printed smaller.
constexpr double kHeadDrop = 21.19, kHeadTextSlack = 3;

void drawTableHead(const Engine& e, Page& page, const Metrics& m, const ClipRegion& clip,
                   double top, const Input& in) {
  const auto& pal = e.pal();
  const auto& x = m.colX;
  double h = px(headRowPx);
  page.add(fillBox(m.tableX, top, m.tableW, h, pal.Deep, clip));
  for (int i = 0; i < colLast; ++i) {
    double left = x[i] + (i > 0 ? kRule : 0);
    page.add(fillBox(left, top, x[i + 1] - left, kRule, pal.Edge, clip));
  }
  for (int i = colDesc; i <= colTotal; ++i)
    page.add(fillBox(x[i], top, kRule, h, pal.Rule, clip));
  page.add(fillBox(m.tableX, top, kRule, h, pal.Edge, clip));
  page.add(fillBox(m.tableX + m.tableW - kRule, top, kRule, h, pal.Edge, clip));
  auto labels = HeadLabels(in.Labels, in.Currency);
  const int tr = page.tags ? element(page, page.tags->table, "TR") : -1;
  for (int i = 0; i < colLast; ++i) {
    Tagged t(page, element(page, tr, "TH"));
    // Head texts are not wrapped; one too wide for its column is printed smaller instead.
    double size =
        fittedSize(e, labels[i], kHeadSize, x[i + 1] - x[i] - kRule - kHeadTextSlack, true);
    centeredInColumn(e, page, m, i, labels[i], top + kHeadDrop, size, pal.Paper, true);
  }
  page.add(fillBox(m.tableX, top + h, m.tableW, kRule, pal.Rule, clip));
}

void drawTableRow(const Engine& e, Page& page, const Metrics& m, const ClipRegion& clip, double top,
                  const RowBlock& row, bool isEven) {
  drawRow(e, page, m, clip, top, row, isEven, true);
}

void drawTableRowCont(const Engine& e, Page& page, const Metrics& m, const ClipRegion& clip,
                      double top, const RowBlock& row, bool isEven) {
  drawRow(e, page, m, clip, top, row, isEven, false);
}

// A row bullet's disc: its diameter, and its box's left edge and top from the start and the
// baseline of the bullet's text; its centre lies half the diameter in from both.
constexpr double kRowDisc = 3, kRowDiscLeft = 10.5, kRowDiscTop = 2.6;
constexpr double kRowDiscMidX = kRowDiscLeft - kRowDisc / 2,
                 kRowDiscMidY = kRowDiscTop - kRowDisc / 2;

void drawBullets(const Engine& /*e*/, Page& page, double textX, double dy,
                 const std::vector<SubLine>& subs, const std::string& colour) {
  double a = dy + px(subGapPx);
  for (std::size_t i = 0; i < subs.size(); ++i) {
    if (subs[i].first && i > 0) a += px(liMarginPx);
    if (subs[i].first) {
      Box disc = fillBox(textX - kRowDiscLeft, a - kRowDiscTop, kRowDisc, kRowDisc, colour);
      disc.path =
          std::make_shared<const Path>(discPath(textX - kRowDiscMidX, a - kRowDiscMidY, kRowDisc));
      page.add(std::move(disc));
    }
    page.add(text(subs[i].text, textX, a, kBodySize, colour));
    a += kDrawPitch;
  }
}

// The note card: the heading's baseline under the card's top, and the top of its first body
// line (border, padding, the heading's 12 px x 1.45 line and its gap). A number too wide for
// the list indent keeps kMarkerGap from its text.
constexpr double kNoteHeadDrop = 18.75, kNoteBodyTop = 25.8, kMarkerGap = 1.5;
// The note's bullet disc: its top above the line's baseline; its centre lies half its size lower.
constexpr double kNoteDisc = px(noteBulletSizePx), kNoteDiscTop = 3.675;
constexpr double kNoteDiscMidY = kNoteDiscTop - kNoteDisc / 2;

void drawNote(const Engine& e, Page& page, const Input& in, const Metrics& m, double top) {
  if (m.noteH <= 0) return;
  const auto& pal = e.pal();
  page.add(fillBox(m.innerX, top, m.innerW, m.noteH, pal.Surface));
  page.add(fillBox(m.innerX, top, px(noteAccentPx), m.noteH, pal.Deep));
  page.add(card(m.innerX, top, m.innerW, m.noteH, "", pal.Edge, 0));
  double tx = m.innerX + px(noteAccentPx) + px(notePadX);
  {
    Tagged t(page, element(page, 0, "H2"));
    page.add(text(in.Labels.Note, tx, top + kNoteHeadDrop, px(noteLabelPx), pal.Accent, true));
  }
  double ty = top + kNoteBodyTop;
  double indent = tx + px(noteListIndentPx);
  // A paragraph runs until a spacer; a list item from its bullet or number to the next.
  int list = -1, current = -1;
  bool spaced = true;
  for (const NoteLine& line : noteLines(e, in, m)) {
    ty += line.gap;
    if (!line.hasContent()) {
      spaced = true;
      continue;
    }
    if (line.bullet || !line.marker.empty()) {
      if (list < 0 || spaced) list = element(page, 0, "L");
      current = element(page, list, "LI");
    } else if (!line.listed && (spaced || list >= 0 || current < 0)) {
      list = -1;
      current = element(page, 0, "P");
    }
    spaced = false;
    Tagged t(page, current);
    // Every line of a list item, wrapped ones too, starts at the item's text indent.
    double g = line.listed ? indent : tx;
    if (line.bullet) {
      Box disc = fillBox(tx, ty + kTextDrop - kNoteDiscTop, kNoteDisc, kNoteDisc, pal.Ink);
      disc.path = std::make_shared<const Path>(
          discPath(tx + kNoteDisc / 2, ty + kTextDrop - kNoteDiscMidY, kNoteDisc));
      page.add(std::move(disc));
    } else if (!line.marker.empty()) {
      // A number wider than its gap ends before the text instead of running into it.
      double mw = e.Width(line.marker, kBodySize, false);
      double mx = mw > px(noteListIndentPx) ? indent - mw - kMarkerGap : tx;
      page.add(text(line.marker, mx, ty + kTextDrop, kBodySize, pal.Ink));
    }
    for (const vocab::note::Span& span : line.spans) {
      if (span.Text.empty()) continue;
      Run r = text(span.Text, g, ty + kTextDrop, kBodySize, pal.Ink, span.Bold);
      r.italic = span.Italic;
      page.add(std::move(r));
      g += e.widthFor(span.Text, kBodySize, span.Bold, span.Italic);
    }
    ty += kLinePitch;
  }
}

// The grand total's baseline under the top of its row: its padding, its rule and 9 px.
constexpr double kGrandDrop = 16.5;

void drawFooterCards(const Engine& e, Page& page, const Input& in, const Metrics& m, double top) {
  const auto& pal = e.pal();
  double tncW = m.footerTncW, totW = m.footerTotW, r = px(cardRadiusPx);
  auto rows = totalsRows(e, in);

  Box terms = card(m.innerX, top, tncW, m.footerTncH, pal.Soft, pal.Edge, 0);
  terms.path =
      std::make_shared<const Path>(roundedPath(m.innerX, top, tncW, m.footerTncH, 0, r, r, r));
  page.add(std::move(terms));
  double tnx = m.innerX + kCardInset, ry = top + kCardInset;
  {
    Tagged h(page, element(page, 0, "H2"));
    page.add(text(in.Labels.TermsHeading, tnx, ry + kTextDrop,
                  fittedSize(e, in.Labels.TermsHeading, kCardHeadSize, tncW - 2 * kCardInset, true),
                  pal.Deep, true));
  }
  double ty = ry + kTermsHeadH;
  for (std::size_t t = 0; t < in.Terms.size(); ++t) {
    Tagged term(page, element(page, 0, "P"));
    for (const std::string& line : e.Wrap(in.Terms[t], kBodySize, tncW - 2 * kCardInset)) {
      page.add(text(line, tnx, ty + kTextDrop, kBodySize, pal.Ink));
      ty += kLinePitch;
    }
    if (t + 1 < in.Terms.size()) ty += px(tncPPGap);
  }

  double totX = m.innerX + tncW + px(footGapPx);
  Box totals = card(totX, top, totW, m.footerTotalsH, pal.Surface, pal.Edge, 0);
  totals.path =
      std::make_shared<const Path>(roundedPath(totX, top, totW, m.footerTotalsH, r, 0, r, r));
  page.add(std::move(totals));
  double labelX = totX + kCardInset, valueX = totX + totW - kCardInset;
  // A label keeps a gap to its figure; a longer one is printed smaller, never over the figure.
  auto labelSize = [&](const TotalRow& row, double size) {
    double space = valueX - labelX - e.Width(row.value, size, true) - px(totalsLabelGapPx);
    return fittedSize(e, row.label, size, std::max(space, 1.0), true);
  };
  for (std::size_t j = 0; j < rows.size(); ++j) {
    Tagged total(page, element(page, 0, "P"));
    if (j > 0) ry += px(totalsGap);
    if (rows[j].grand) {
      page.add(fillBox(labelX, ry, totW - 2 * kCardInset, px(grandRulePx), pal.Deep));
      page.add(text(rows[j].label, labelX, ry + kGrandDrop, labelSize(rows[j], kCardHeadSize),
                    pal.Deep, true));
      page.add(
          rightAligned(e, rows[j].value, valueX, ry + kGrandDrop, kCardHeadSize, pal.Deep, true));
      ry += kGrandRowH;
    } else {
      std::string colour = rows[j].colour.empty() ? pal.Emphasis : rows[j].colour;
      page.add(
          text(rows[j].label, labelX, ry + kTextDrop, labelSize(rows[j], kBodySize), colour, true));
      page.add(rightAligned(e, rows[j].value, valueX, ry + kTextDrop, kBodySize, colour, true));
      ry += kLinePitch;
    }
  }
  if (m.footerTotalsDecorH > 0) {
    page.add(decorCard(e, totX, top + m.footerTotalsH + kUnderGap, totW, m.footerTotalsDecorH));
  }
}

void drawClosing(const Engine& e, Page& page, const Input& in, const Metrics& m, double top) {
  Tagged t(page, element(page, 0, "P"));
  auto lines = e.Wrap(in.Closing, kBodySize, m.innerW);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double w = e.Width(lines[i], kBodySize, false);
    page.add(text(lines[i], startX(m.innerX + (m.innerW - w) / 2),
                  top + kTextDrop + kLinePitch * static_cast<double>(i), kBodySize,
                  e.pal().Secondary));
  }
}

// The verification block's own measures: the QR image inset in its card, the code line's size,
// tracking and line height, and the caption's size.
constexpr double kQrInset = px(5), kQrImage = px(qrCardPx) - 2 * kQrInset;
constexpr double kCodeSize = 6.75, kCodeTracking = 0.135, kCodePitch = kCodeSize * kLineHeight;
constexpr double kCaptionSize = 7.5;
// Beside the QR card: the texts' right edge keeps kQrGap from the card. Baselines, each measured
// up from the one below it: the code's from the card's bottom, the caption's, the company name's
// last line; and the name's line pitch.
constexpr double kQrGap = 10.5, kCodeRise = 9.915, kCaptionRise = 11.2275, kNameRise = 13.47;
constexpr double kVerifyNamePitch = 12.375;
// Before export: the placeholder's padding either side of its text and its height, the gap from
// the company name to it, and the baseline both texts share under the block's top.
constexpr double kPendingPadX = px(14), kPendingH = px(37), kPendingGap = 10.5;
constexpr double kPendingDrop = 16.5;

void drawVerify(const Engine& e, Page& page, const Input& in, const Metrics& m, double top) {
  const auto& pal = e.pal();
  double rx = m.innerX + m.innerW;
  if (in.QRPNG.empty()) {
    // Before export: the company name and, right of it, a placeholder where the code will be,
    // centred on one line and right-aligned as a group, as the HTML form shows them.
    static constexpr std::string_view kPending = "Verification code is added when you export";
    double w = e.Width(kPending, kCaptionSize, false);
    double boxW = 2 * kPendingPadX + w + 2 * kRule;
    double baseline = top + kPendingDrop;
    Tagged t(page, element(page, element(page, 0, "Div"), "P"));
    page.add(rightAligned(e, in.CompanyName, rx - boxW - kPendingGap, baseline, kBodySize,
                          pal.Accent, true));
    page.add(card(rx - boxW, top, boxW, kPendingH, pal.Surface, pal.Edge, px(radiusSmPx)));
    page.add(text(std::string(kPending), startX(rx - (kRule + kPendingPadX) - w), baseline,
                  kCaptionSize, pal.Muted));
    return;
  }
  double qrX = rx - px(qrCardPx);
  const int block = element(page, 0, "Div");
  std::optional<Tagged> words(std::in_place, page, element(page, block, "P"));
  double textRight = qrX - kQrGap;
  double tw = textRight - m.innerX;
  double cb = top + px(qrCardPx) - kCodeRise;
  double capY = cb - kCaptionRise;
  // The name is wrapped with the regular widths the HTML form measures it with, though drawn bold.
  auto name = e.Wrap(in.CompanyName, kBodySize, tw);
  double n = static_cast<double>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    page.add(rightAligned(
        e, name[i], textRight,
        capY - kNameRise - kVerifyNamePitch * (n - 1) + kVerifyNamePitch * static_cast<double>(i),
        kBodySize, pal.Accent, true));
  }
  page.add(rightAligned(e, in.Labels.VerifyScan, textRight, capY, kCaptionSize, pal.Secondary));
  // The code wraps to the caption width; its first line keeps the code baseline and further
  // lines follow below it, so the caption and the name stay where they are.
  auto code = e.Wrap(in.Labels.VerifyCode + " " + in.VerificationCode, kCodeSize, tw);
  for (std::size_t k = 0; k < code.size(); ++k) {
    double w = e.WidthTracked(code[k], kCodeSize, false, kCodeTracking);
    Run r = text(code[k], startX(textRight - w), cb + kCodePitch * static_cast<double>(k),
                 kCodeSize, pal.Muted);
    r.tracking = kCodeTracking;
    page.add(std::move(r));
  }
  words.reset();
  // The QR card opens the verification page in a viewer: a link over the whole card, which
  // holds the code as a figure that says where it leads.
  page.add(card(qrX, top, px(qrCardPx), px(qrCardPx), pal.Paper, pal.Edge, px(radiusSmPx)));
  const int link = element(page, block, "Link");
  const std::string where = in.VerifyURL.empty() ? "the verification page" : in.VerifyURL;
  {
    Tagged t(page, element(page, link, "Figure", "QR code that opens " + where));
    page.add(picture(in.QRPNG, qrX + kQrInset, top + kQrInset, kQrImage, kQrImage));
  }
  if (page.tags && !in.VerifyURL.empty()) {
    page.tags->link({page.index, qrX, top, px(qrCardPx), px(qrCardPx), in.VerifyURL,
                     "Verify this quotation at " + in.VerifyURL, link});
  }
}

}  // namespace nolt::pdfengine
