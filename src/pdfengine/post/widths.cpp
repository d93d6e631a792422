/*
 * Replaces the whole-number glyph widths in a PDF's CID fonts with the more precise advances from
 * the given tables. fixGlyphWidths walks the cross-reference offsets and passes each object body
 * to repairWidths, which finds the table by the font's base name and lets widenWidthsArray rewrite
 * the /W array. Each helper returns the text with a flag saying whether it changed, and the file
 * is reassembled only if some object did.
 */
#include "pdfengine/post/widths.h"

#include <re2/re2.h>

#include <charconv>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "pdfengine/post/pdfobject.h"

namespace nolt::post {
namespace {

// The captured name ends at the first character that is no ASCII letter or digit, so table keys
// must be spelled that way to match.
const RE2& baseFontPattern() {
  static const RE2 re("/BaseFont /([A-Za-z0-9]+)");
  return re;
}
const RE2& defaultWidthPattern() {
  static const RE2 re("/DW (\\d+)");
  return re;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A run of digits as a number; values beyond any glyph index saturate.
uint64_t digits(std::string_view run) {
  // Capping at every step keeps v * 10 + 9 far below the 64-bit limit, however long the run is.
  uint64_t v = 0;
  for (char c : run)
    v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(c - '0'), 1u << 30);
  return v;
}

const double* widthOf(const AdvanceTable& table, uint64_t glyph) {
  // Must come before the cast, which would wrap 65537 round to glyph 1.
  if (glyph > 0xFFFF) return nullptr;
  auto it = table.find(static_cast<uint16_t>(glyph));
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

std::pair<std::string, bool> widenWidthsArray(std::string_view body, const AdvanceTable& table) {
  std::size_t open = body.find("/W [");
  if (open == std::string_view::npos) return {std::string(body), false};
  std::size_t start = open + 4;
  std::size_t close = std::string_view::npos;
  // Starts at 1 because `start` is already past the outer bracket; inner lists raise and lower it,
  // so the scan stops at the bracket closing the whole array.
  int depth = 1;
  for (std::size_t i = start; i < body.size(); i++) {
    if (body[i] == '[') depth++;
    if (body[i] == ']' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return {std::string(body), false};

  std::string out = "/W [ ";
  bool changed = false, inList = false;
  uint64_t first = 0, k = 0;
  for (std::size_t i = start; i < close;) {
    char c = body[i];
    if (isDigit(c)) {
      std::size_t j = i;
      while (j < close && isDigit(body[j]))
        j++;
      uint64_t v = digits(body.substr(i, j - i));
      i = j;
      // Outside an inner list a number is copied and remembered as the first glyph of a list that
      // may follow. With "/W [3 [500 600]]" and a table giving glyph 3 as 500 and glyph 4 as
      // 600.5, the result is "/W [ 3 [ 500 600.50000 ] ]".
      if (!inList) {
        first = v;
        out += fmt::format("{} ", v);
        continue;
      }
      const double* w = widthOf(table, first + k++);
      if (w && *w != static_cast<double>(v)) {
        out += fmt::format("{:.5f} ", *w);
        changed = true;
      } else {
        out += fmt::format("{} ", v);
      }
      continue;
    }
    if (c == '[') {
      inList = true;
      k = 0;
      out += "[ ";
    } else if (c == ']') {
      inList = false;
      out += "] ";
    }
    i++;
  }
  out += "]";
  std::string result(body.substr(0, open));
  result += out;
  result.append(body.substr(close + 1));
  return {std::move(result), changed};
}

std::pair<std::string, bool> repairWidths(std::string_view body, const AdvanceTables& tables) {
  if (body.find("/CIDFontType2") == std::string_view::npos) return {std::string(body), false};
  std::string name;
  if (!RE2::PartialMatch(body, baseFontPattern(), &name)) return {std::string(body), false};
  auto it = tables.find(name);
  if (it == tables.end()) return {std::string(body), false};
  auto [widened, changed] = widenWidthsArray(body, it->second);
  // Returns the original text, so the respaced array alone never counts as a change.
  if (!changed) return {std::string(body), false};
  // The default width applies only to glyphs the /W array leaves out, which in practice is the
  // missing glyph: give it glyph 0's exact advance, the width the shaper measured it with.
  if (const double* w = widthOf(it->second, 0)) {
    RE2::GlobalReplace(&widened, defaultWidthPattern(), fmt::format("/DW {:.5f}", *w));
  }
  bool differs = widened != body;
  return {std::move(widened), differs};
}

Result<std::string> fixGlyphWidths(std::string_view pdf, const AdvanceTables& tables) {
  auto offsets = parseXrefOffsets(pdf);
  if (!offsets) return failure(offsets.error());
  if (offsets->empty()) return std::string(pdf);
  std::map<int, std::string> bodies;
  bool any = false;
  for (const auto& [num, offset] : *offsets) {
    // Object 0 heads the free list in a PDF's cross-reference table and has no body.
    if (num < 1) continue;
    auto body = objectBody(pdf, offset);
    if (!body) continue;
    auto [repaired, changed] = repairWidths(*body, tables);
    any = any || changed;
    bodies[num] = std::move(repaired);
  }
  // Without a repair the input goes back byte for byte, not reassembled.
  if (!any) return std::string(pdf);
  return assemblePDF(bodies, offsets->rbegin()->first, trailerInfo(pdf));
}

}  // namespace nolt::post
