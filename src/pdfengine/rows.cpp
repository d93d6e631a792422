/*
 * Breaks the items into measured table rows, in item order. measureRows derives the text widths
 * from the column positions, wraps each description and its bullets to them, and computes the row
 * height from the resulting line counts. Whether an item has a package, and whether that package
 * shows prices, decides which kinds of row it yields.
 */
#include "pdfengine/rows.h"

#include <algorithm>
#include <cmath>

namespace nolt::pdfengine {

// Counts bullets rather than wrapped lines, within the first n entries; an n beyond the end is
// clamped.
std::size_t countItems(const std::vector<SubLine>& subs, std::size_t n) {
  n = std::min(n, subs.size());
  return static_cast<std::size_t>(std::count_if(subs.begin(),
                                                subs.begin() + static_cast<std::ptrdiff_t>(n),
                                                [](const SubLine& s) { return s.first; }));
}

std::size_t countItems(const std::vector<SubLine>& subs) {
  return countItems(subs, subs.size());
}

double rowHeightWithMin(std::size_t lines, const std::vector<SubLine>& subs, std::size_t nSubs,
                        double padY, double minPx) {
  double content = kRowLinePx * static_cast<double>(lines);
  if (nSubs > 0) {
    // The gap is added once, the margin per bullet and the line height per wrapped line. Two
    // bullets wrapped into three lines add one subGapPx, two liMarginPx and three kRowLinePx.
    content += subGapPx + liMarginPx * static_cast<double>(countItems(subs, nSubs)) +
               kRowLinePx * static_cast<double>(nSubs);
  }
  // The minimum applies before the flooring. kEpsilon keeps a sum that rounding error left a hair
  // under a whole pixel from losing that pixel.
  if (content < minPx) content = minPx;
  // Whole pixels of content, as the HTML form lays them out, and the row's border.
  return padY + px(std::floor(content + kEpsilon)) + 2 * kRule;
}

double rowHeight(std::size_t lines, const std::vector<SubLine>& subs, double padY) {
  return rowHeightWithMin(lines, subs, subs.size(), padY, 0);
}

std::vector<SubLine> wrapBullets(const Engine& e, const std::vector<std::string>& bullets,
                                 double width) {
  std::vector<SubLine> out;
  for (const std::string& b : bullets) {
    bool first = true;
    // A bullet that wraps into three lines gives entries marked true, false, false.
    for (std::string& line : e.Wrap(b, kBodySize, width)) {
      out.push_back({std::move(line), first});
      first = false;
    }
  }
  return out;
}

std::vector<RowBlock> measureRows(const Engine& e, const Input& in, const Metrics& m) {
  const auto& x = m.colX;
  // Main and Part descriptions stop at the quantity column; the Scope and ParentTitle widths below
  // run on to colLast.
  double descW = x[colQty] - x[colDesc] - kRule - 2 * kCellPad;
  double subW = descW - px(subIndentPx);
  double partW = x[colQty] - x[colDesc] - kRule - px(subRowIndentPx) - kCellPad;
  double partBulletW = partW - px(subBulletIndentPx);
  double scopeW = x[colLast] - x[colDesc] - kRule - px(subRowIndentPx) - kCellPad;
  double parentW = x[colLast] - x[colDesc] - kRule - 2 * kCellPad;

  std::vector<RowBlock> rows;
  for (const Item& item : in.Items) {
    auto mainRow = [&] {
      RowBlock r{&item,
                 std::nullopt,
                 e.Wrap(item.DescMain, kBodySize, descW),
                 wrapBullets(e, item.SubItems, subW),
                 0,
                 RowKind::Main};
      // The height depends on the wrapped lines and bullets, so it is set once the block holds
      // them and before the block is moved away.
      r.height = rowHeightWithMin(r.lines.size(), r.subs, r.subs.size(), kRowPadY, kFigureMinPx);
      rows.push_back(std::move(r));
    };
    auto scopeRow = [&](Part part, std::vector<SubLine> subs) {
      RowBlock r{&item, std::nullopt,  e.Wrap(part.Desc, kBodySize, scopeW), std::move(subs),
                 0,     RowKind::Scope};
      // Moved only after part.Desc has been wrapped above.
      r.part = std::move(part);
      r.height = rowHeight(r.lines.size(), r.subs, kSubRowPadY);
      rows.push_back(std::move(r));
    };
    // An item without a package gives a main row plus one scope row per description line. A
    // package with prices gives a title and one row per part, so three parts make four rows; one
    // without prices gives a main row and a scope row per part.
    if (!item.Package) {
      mainRow();
      for (const DescLine& d : item.DescLines) {
        // A description line is carried as a Part with just its number and text set, so it can
        // share the scope row code.
        Part p;
        p.SubNo = d.No;
        p.Desc = d.Text;
        scopeRow(std::move(p), {});
      }
    } else if (item.Package->ShowPrices) {
      RowBlock title{&item, std::nullopt,        e.Wrap(item.DescMain, kBodySize, parentW), {},
                     0,     RowKind::ParentTitle};
      title.height = rowHeight(title.lines.size(), title.subs, kRowPadY);
      rows.push_back(std::move(title));
      for (const Part& part : item.Package->Parts) {
        RowBlock r{&item,
                   part,
                   e.Wrap(part.Desc, kBodySize, partW),
                   wrapBullets(e, part.Bullets, partBulletW),
                   0,
                   RowKind::Part};
        r.height =
            rowHeightWithMin(r.lines.size(), r.subs, r.subs.size(), kSubRowPadY, kFigureMinPx);
        rows.push_back(std::move(r));
      }
    } else {
      mainRow();
      for (const Part& part : item.Package->Parts) {
        scopeRow(part, wrapBullets(e, part.Bullets, scopeW - px(subBulletIndentPx)));
      }
    }
  }
  return rows;
}

}  // namespace nolt::pdfengine
