#include "pdfengine/compose.h"

#include <fmt/format.h>

#include "pdfengine/blocks.h"
#include "pdfengine/pageline.h"
#include "pdfengine/structure.h"

namespace nolt::pdfengine {
namespace {

RowBlock slice(const RowBlock& row, std::size_t lineFrom, std::size_t lineTo, std::size_t subFrom,
               std::size_t subTo) {
  RowBlock piece{row.item, row.part, {}, {}, 0, row.kind};
  piece.lines.assign(row.lines.begin() + static_cast<std::ptrdiff_t>(lineFrom),
                     row.lines.begin() + static_cast<std::ptrdiff_t>(lineTo));
  piece.subs.assign(row.subs.begin() + static_cast<std::ptrdiff_t>(subFrom),
                    row.subs.begin() + static_cast<std::ptrdiff_t>(subTo));
  return piece;
}

// Line numbers 2, 4, 6 ... are banded, and all rows of a line share its band.
bool banded(int64_t no) {
  return no % 2 == 0;
}

}  // namespace

std::pair<double, double> fragPadMin(RowKind kind, bool head) {
  switch (kind) {
    case RowKind::Main:
      return {kRowPadY, head ? kFigureMinPx : 0};
    case RowKind::ParentTitle:
      return {kRowPadY, 0};
    case RowKind::Scope:
      return {kSubRowPadY, 0};
    case RowKind::Part:
      return {kSubRowPadY, head ? kFigureMinPx : 0};
  }
  return {kRowPadY, 0};
}

Result<Fragment> planFragment(const std::vector<std::string>& lines,
                              const std::vector<SubLine>& subs, RowKind kind, bool head,
                              double avail) {
  auto [padY, minPx] = fragPadMin(kind, head);
  auto height = [&](std::size_t a, std::size_t b) {
    return rowHeightWithMin(a, subs, b, padY, minPx);
  };
  auto fits = [&](std::size_t a, std::size_t b) { return height(a, b) <= avail + kEpsilon; };
  auto noFit = [avail] {
    return failure(errorf("pdfengine: no description line fits in {:.2f}pt", avail));
  };
  // The longest prefix count in 1..n for which fits(count) holds, 0 when none does.
  auto longest = [](std::size_t n, auto&& ok) {
    std::size_t got = 0;
    while (got < n && ok(got + 1))
      ++got;
    return got;
  };
  Fragment f;
  if (lines.empty() && subs.empty()) return noFit();
  if (!lines.empty() && fits(lines.size(), 0)) {
    f.lines = lines.size();
    f.subs = longest(subs.size(), [&](std::size_t b) { return fits(f.lines, b); });
  } else if (!lines.empty()) {
    f.lines = longest(lines.size(), [&](std::size_t a) { return fits(a, 0); });
    if (f.lines == 0) return noFit();
  } else {
    f.subs = longest(subs.size(), [&](std::size_t b) { return fits(0, b); });
    if (f.subs == 0) return noFit();
  }
  f.height = height(f.lines, f.subs);
  return f;
}

ClipRegion tableClip(const Metrics& m, double top, double bottom, bool first) {
  double r = first ? px(cardRadiusPx) : 0;
  return ClipRegion{m.tableX, top, m.tableW, bottom - top, r, r, 0, 0};
}

namespace {

// The pages of one document as they are laid out: the finished ones and the one being filled.
struct Pages {
  const Engine& e;
  const Input& in;
  const Metrics& m;
  Structure* tags;
  std::vector<Page> done;
  Page page;

  void start() {
    page = Page{};
    page.tags = tags;
    page.index = static_cast<int>(done.size());
  }

  // Closes the current page with its card ending at `cardEnd` and starts the next.
  void breakPage(double cardEnd) {
    closePage(e, m, page, cardEnd);
    done.push_back(std::move(page));
    start();
  }
};

// The item table from the first page's table top down as many pages as it takes: the head on
// its first page, rows kept whole where they fit and split only where they cannot fit even on
// an empty page. The y where the table ends on the page left open.
Result<double> layTable(Pages& p, std::vector<RowBlock>& rows) {
  const Engine& e = p.e;
  const Metrics& m = p.m;
  const double bottom = m.cardBottom;
  const double contentTop = m.cardY + kRule;
  const double freshAvail = bottom - contentTop;
  double tableTop = m.tableTop;
  // First-page blocks so tall that the table head would fall below the card: the table, head
  // and all, starts on the next page instead of being drawn off the card.
  if (tableTop + px(headRowPx) > bottom + kEpsilon) {
    p.breakPage(bottom);
    tableTop = contentTop;
  }
  double avail = bottom - tableTop;
  bool pageFirst = true, cont = false;
  std::size_t first = 0;
  while (true) {
    double used = 0;
    if (pageFirst) {
      drawTableHead(e, p.page, m, tableClip(m, tableTop, bottom, true), tableTop, p.in);
      used = px(headRowPx);
    }
    while (first < rows.size()) {
      double ends = tableTop + used;
      RowBlock& rb = rows[first];
      bool isEven = banded(rb.item->No);
      ClipRegion clip = tableClip(m, tableTop, bottom, pageFirst);
      auto draw = cont ? drawTableRowCont : drawTableRow;
      if (used + rb.height <= avail + kEpsilon) {
        draw(e, p.page, m, clip, ends, rb, isEven);
        ++first;
        cont = false;
        used += rb.height;
        continue;
      }
      if (rb.height <= freshAvail + kEpsilon) break;  // moves whole to the next page
      auto frag = planFragment(rb.lines, rb.subs, rb.kind, !cont, avail - used);
      if (!frag) {
        if (freshAvail - (avail - used) > kEpsilon) break;  // try again on an empty page
        return failure(errorf("layout: row {} cannot fit on an empty page", first + 1));
      }
      RowBlock piece = slice(rb, 0, frag->lines, 0, frag->subs);
      piece.height = frag->height;
      draw(e, p.page, m, clip, ends, piece, isEven);
      RowBlock rest = slice(rb, frag->lines, rb.lines.size(), frag->subs, rb.subs.size());
      auto [padY, minPx] = fragPadMin(rb.kind, false);
      rest.height = rowHeightWithMin(rest.lines.size(), rest.subs, rest.subs.size(), padY, minPx);
      cont = !rest.lines.empty() || !rest.subs.empty();
      rb = std::move(rest);
      if (!cont) ++first;
      used += frag->height;
    }
    if (first >= rows.size()) return tableTop + used;
    p.breakPage(bottom);
    tableTop = contentTop;
    pageFirst = false;
    avail = bottom - tableTop;
  }
}

// One block after the table, in the order they follow it.
struct TailBlock {
  double gap;       // from the end of what comes before on the same page
  double freshGap;  // from the content top when the block opens a page
  double height;
  void (*draw)(const Engine&, Page&, const Input&, const Metrics&, double);
};

// The note, the footer cards, the closing and the verification block. None is split: a block
// that would pass the card's bottom (plus an allowance of its two border widths) opens a new
// page, and the page it leaves ends right under its last block. The last page ends its own
// padding under the verification block.
void layTail(Pages& p, double ends) {
  const Metrics& m = p.m;
  const double limit = m.cardBottom + 2 * kRule;
  const double contentTop = m.cardY + kRule;
  const TailBlock blocks[] = {
      {px(contentGapPx), 0, m.noteH, drawNote},
      {px(contentGapPx), 0, m.footerCardsH, drawFooterCards},
      {px(contentGapPx) + kClosingTop, kClosingTop, m.closingH, drawClosing},
      {px(contentGapPx) + px(verifyGapPx), px(verifyGapPx), m.verifyH, drawVerify},
  };
  for (const TailBlock& b : blocks) {
    if (b.draw == drawNote && b.height <= 0) continue;  // a quotation without a note
    double top = ends + b.gap;
    if (top + b.height > limit + kEpsilon) {
      p.breakPage(ends);
      top = contentTop + b.freshGap;
    }
    b.draw(p.e, p.page, p.in, m, top);
    ends = top + b.height;
  }
  p.breakPage(ends + px(contentPadBot));
}

}  // namespace

Result<std::vector<Page>> compose(const Engine& e, const Input& source, Structure* tags) {
  const Input in = withEffectiveLabels(source);
  const Metrics m = derive(e, in);
  std::vector<RowBlock> rows = measureRows(e, in, m);
  Pages p{e, in, m, tags, {}, {}};
  p.start();
  drawPageChrome(e, p.page, in, m);
  if (tags) tags->table = tags->add(0, "Table");
  auto ends = layTable(p, rows);
  if (!ends) return failure(ends.error());
  layTail(p, *ends);
  addPageLines(e, in, m, p.done);
  if (tags) {
    for (Page& page : p.done)
      page.tags = tags;
  }
  return std::move(p.done);
}

}  // namespace nolt::pdfengine
