/*
 * Rewrites a page's content stream so that shapes filled in a marker colour become a real colour
 * confined to a clip path. injectClippedFills reads the page, clipContent walks its content once,
 * and rebuildPDF writes the document around the result. Records and fills are paired by order
 * alone: one position moves forward through the content, and each record takes the next fill after
 * it.
 */
#include "post/clips.h"

#include <algorithm>

#include <fmt/format.h>

#include "post/color.h"
#include "post/pdfobject.h"
#include "post/sentinel.h"
#include "util/decimal.h"

namespace nolt::post {
namespace {

// The Bézier factor for a quarter circle, to four digits.
constexpr double kQuarter = 0.5523;

// Puts `text` after the base message and keeps `base` as the cause, so callers can still test for
// it.
Error detail(const Error& base, std::string_view text) {
  return Error::withCause(fmt::format("{}: {}", base.message(), text), base);
}

}  // namespace

std::string roundedOutline(double x, double y, double w, double h, double tl, double tr, double br,
                           double bl, double pageH) {
  // Two radii on one side can then never overlap: a 100 by 20 box has a limit of 10, so a radius
  // of 16 is drawn as 10.
  double limit = std::min(w / 2, h / 2);
  tl = std::min(tl, limit);
  tr = std::min(tr, limit);
  br = std::min(br, limit);
  bl = std::min(bl, limit);
  // Flips from top-down layout to bottom-up page coordinates: with pageH 800, y 100 and h 50, top
  // is 700 and bottom is 650.
  double top = pageH - y, bottom = pageH - y - h, right = x + w, k = kQuarter;
  std::string s;
  auto numbers = [&s](std::initializer_list<double> vs, std::string_view op) {
    for (double v : vs) {
      decimal::appendFixed(s, v, 5);
      s += ' ';
    }
    s += op;
  };
  auto line = [&](double px, double py) { numbers({px, py}, "l\n"); };
  auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    numbers({x1, y1, x2, y2, x3, y3}, "c\n");
  };
  // The path runs clockwise from just right of the top-left corner. Each side stops one radius
  // short of its corner and the curve covers the rest; with a zero radius the side already reaches
  // the corner and the curve is left out. For a radius of 10 the control points lie 5.523 from the
  // ends of the curve.
  numbers({x + tl, top}, "m\n");
  line(right - tr, top);
  if (tr > 0) curve(right - tr + k * tr, top, right, top - tr + k * tr, right, top - tr);
  line(right, bottom + br);
  if (br > 0) curve(right, bottom + br - k * br, right - br + k * br, bottom, right - br, bottom);
  line(x + bl, bottom);
  if (bl > 0) curve(x + bl - k * bl, bottom, x, bottom + bl - k * bl, x, bottom + bl);
  line(x, top - tl);
  if (tl > 0) curve(x, top - tl + k * tl, x + tl - k * tl, top, x + tl, top);
  s += "h\n";
  return s;
}

namespace {

// Appends content from `pos` up to the next clip-sentinel colour line, then the real colour,
// the outline and the clip operators in its place, and moves `pos` past the sentinel fill.
// Searching on from `pos` keeps a page of many clipped fills linear in its size.
Status appendSwapped(std::string& out, std::string_view content, std::size_t& pos,
                     const ClippedFill& fill, Rgb sentinel) {
  auto end = sentinelFillEnd(content, pos, sentinel);
  if (!end) {
    return failure(
        detail(errSentinelNotFound(),
               fmt::format("no clip sentinel fill {:.6f} {:.6f} {:.6f} in content stream",
                           sentinel.r / 255.0, sentinel.g / 255.0, sentinel.b / 255.0)));
  }
  // Looks backwards from the end of the fill for its colour operator. A match before `pos` belongs
  // to content already copied, so it counts as not found.
  std::size_t op = content.rfind(" rg", *end);
  if (op == std::string_view::npos || op < pos) {
    return failure(detail(errSentinelNotFound(), "colour operator for clip sentinel not found"));
  }
  // The line feed before the colour line must also lie at or after `pos`, since the copy below
  // starts at `pos` and ends with that line feed.
  std::size_t lf = content.rfind('\n', op);
  if (lf == std::string_view::npos || lf < pos) {
    return failure(
        detail(errSentinelNotFound(), "colour operator for clip sentinel has no line start"));
  }
  uint32_t v = parseHex(fill.fill);
  out.append(content.substr(pos, lf + 1 - pos));
  // Six decimals per channel: #336699 gives "0.200000 0.400000 0.600000".
  for (uint32_t channel : {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF}) {
    decimal::appendFixed(out, channel / 255.0, 6);
    out += ' ';
  }
  out += "rg\n";
  out += fill.outline;
  if (!fill.outline.empty() && fill.outline.back() != '\n') out += '\n';
  // "W n" makes the outline the clip and ends the path without painting it, so the real colour
  // shows only in what the content draws next.
  out += "W n\n";
  // Everything from the colour line to the end of the fill is dropped, because it is neither
  // copied above nor reached by a later search.
  pos = *end;
  return {};
}

}  // namespace

Result<std::string> swapSentinelForClippedRect(std::string_view content, const ClippedFill& fill,
                                               Rgb sentinel) {
  std::string out;
  std::size_t pos = 0;
  if (auto st = appendSwapped(out, content, pos, fill, sentinel); !st) return failure(st.error());
  out.append(content.substr(pos));
  return out;
}

Result<std::string> injectClippedFills(std::string_view pdf, std::span<const ClippedFill> fills,
                                       int pageIndex, Rgb sentinel) {
  if (fills.empty()) return std::string(pdf);
  auto page = readPageContent(pdf, pageIndex);
  if (!page) return failure(page.error());
  auto clipped = clipContent(page->data, fills, sentinel);
  if (!clipped) return failure(clipped.error());
  // rebuildPDF reads this number only when it is given gradients, and none are passed here.
  int first = page->offsets.empty() ? 1 : page->offsets.rbegin()->first + 1;
  return rebuildPDF(pdf, page->offsets, page->object, *clipped, first, {}, pageIndex);
}

Result<std::string> clipContent(std::string_view content, std::span<const ClippedFill> fills,
                                Rgb sentinel) {
  std::string out;
  out.reserve(content.size() + fills.size() * 256);
  std::size_t pos = 0;
  for (const ClippedFill& f : fills) {
    // More records than fills is an error; fills left over after the last record are copied as
    // they stand.
    if (auto st = appendSwapped(out, content, pos, f, sentinel); !st) return failure(st.error());
  }
  out.append(content.substr(pos));
  return out;
}

}  // namespace nolt::post
