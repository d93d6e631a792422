/*
 * Builds the shapes that make up a page and finishes a page by sliding its card beneath them. The
 * path builders return closed outlines, with cubic curves for the round parts. closePage hands the
 * bottom edge to cardFor and passes the resulting boxes to underlay, which puts them first in the
 * drawing order, so the card's height can be settled after the content is drawn.
 */
#include "pdfengine/page.h"

#include <algorithm>

namespace nolt::pdfengine {
namespace {

// The four-curve circle constant, cut to four decimals.
constexpr double kQuarter = 0.5523;

}  // namespace

Picture picture(const std::vector<uint8_t>& png, double x, double y, double w, double h) {
  Picture p;
  p.data = png;
  p.x = x;
  p.y = y;
  p.w = w;
  p.h = h;
  return p;
}

Box fillBox(double x, double y, double w, double h, std::string fill,
            std::optional<ClipRegion> clip) {
  Box b;
  b.x = x;
  b.y = y;
  b.w = w;
  b.h = h;
  b.fill = std::move(fill);
  b.clip = clip;
  return b;
}

Path roundedPath(double x, double y, double w, double h, double tl, double tr, double br,
                 double bl) {
  // Keeps neighbouring arcs from overlapping: a 100 by 20 box asked for radius 15 gets 10, and its
  // side lines shrink to nothing.
  double limit = std::min(w / 2, h / 2);
  tl = std::min(tl, limit);
  tr = std::min(tr, limit);
  br = std::min(br, limit);
  bl = std::min(bl, limit);
  const double k = kQuarter, R = x + w, B = y + h;
  using S = pdf::Segment;
  Path p;
  p.push_back(S::MoveTo(x + tl, y));
  p.push_back(S::LineTo(R - tr, y));
  // Both control points lie on the edges, k of the radius towards the corner: for tr = 10 the
  // first is at R - 4.477.
  if (tr > 0) p.push_back(S::CurveTo(R - tr + k * tr, y, R, y + tr - k * tr, R, y + tr));
  p.push_back(S::LineTo(R, B - br));
  if (br > 0) p.push_back(S::CurveTo(R, B - br + k * br, R - br + k * br, B, R - br, B));
  p.push_back(S::LineTo(x + bl, B));
  if (bl > 0) p.push_back(S::CurveTo(x + bl - k * bl, B, x, B - bl + k * bl, x, B - bl));
  p.push_back(S::LineTo(x, y + tl));
  if (tl > 0) p.push_back(S::CurveTo(x, y + tl - k * tl, x + tl - k * tl, y, x + tl, y));
  p.push_back(S::Close());
  return p;
}

Path discPath(double cx, double cy, double d) {
  double r = d / 2, k = kQuarter * r;
  using S = pdf::Segment;
  return {S::MoveTo(cx - r, cy),
          S::CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
          S::CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy),
          S::CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
          S::CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
          S::Close()};
}

std::vector<Box> cardFor(const Engine& e, const Metrics& m, double bottom) {
  const auto& pal = e.pal();
  double h = bottom - m.cardY;
  // The paper comes first so that the borders, which lie inside the card's bounds, paint over it.
  return {fillBox(m.cardX, m.cardY, m.cardW, h, pal.Paper),
          fillBox(m.cardX, m.cardY, m.cardW, kRule, pal.Edge),
          fillBox(m.cardX, bottom - kRule, m.cardW, kRule, pal.Edge),
          fillBox(m.cardX, m.cardY, kRule, h, pal.Edge),
          fillBox(m.cardX + m.cardW - kRule, m.cardY, kRule, h, pal.Edge)};
}

void Page::underlay(std::vector<Box> boxes) {
  std::vector<Entry> front;
  for (Box& b : boxes) {
    // The index is the slot the next push_back fills; appending leaves the indices of existing
    // entries valid.
    front.push_back({Kind::Box, static_cast<uint32_t>(boxes_.size())});
    boxes_.push_back(std::move(b));
  }
  // One insertion of the whole group keeps its order; inserting box by box at the front would
  // reverse it and hide the borders under the paper.
  order_.insert(order_.begin(), front.begin(), front.end());
}

void closePage(const Engine& e, const Metrics& m, Page& page, double bottom) {
  page.underlay(cardFor(e, m, bottom));
  page.bottom = bottom;
}

}  // namespace nolt::pdfengine
