#include "post/widths.h"

#include <charconv>
#include <list>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "post/pdfobject.h"

namespace nolt::post {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isAlnum(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the run of characters from `at` that `keep` accepts.
template <typename Pred>
std::size_t runAt(std::string_view text, std::size_t at, Pred keep) {
  std::size_t end = at;
  while (end < text.size() && keep(text[end]))
    end++;
  return end - at;
}

// The name after the first "/BaseFont /" that is followed by letters or digits. These two
// fixed patterns are scanned by hand: one pass each, whatever the input.
std::optional<std::string_view> baseFontName(std::string_view body) {
  constexpr std::string_view key = "/BaseFont /";
  for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    if (std::size_t n = runAt(body, start, isAlnum); n > 0) return body.substr(start, n);
  }
  return std::nullopt;
}

// Every "/DW <digits>" replaced by `replacement`.
std::string replaceDefaultWidths(std::string_view body, std::string_view replacement) {
  constexpr std::string_view key = "/DW ";
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = body.find(key); at != std::string_view::npos;) {
    const std::size_t n = runAt(body, at + key.size(), isDigit);
    if (n == 0) {
      at = body.find(key, at + 1);
      continue;
    }
    out.append(body.substr(copied, at - copied));
    out.append(replacement);
    copied = at + key.size() + n;
    at = body.find(key, copied);
  }
  out.append(body.substr(copied));
  return out;
}

// A run of digits as a number; values beyond any glyph index saturate.
uint64_t digits(std::string_view run) {
  uint64_t v = 0;
  for (char c : run)
    v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(c - '0'), 1u << 30);
  return v;
}

const double* widthOf(const AdvanceTable& table, uint64_t glyph) {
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
  const auto name = baseFontName(body);
  if (!name) return {std::string(body), false};
  auto it = tables.find(std::string(*name));
  if (it == tables.end()) return {std::string(body), false};
  auto [widened, changed] = widenWidthsArray(body, it->second);
  if (!changed) return {std::string(body), false};
  // The default width applies only to glyphs the /W array leaves out, which in practice is the
  // missing glyph: give it glyph 0's exact advance, the width the shaper measured it with.
  if (const double* w = widthOf(it->second, 0)) {
    widened = replaceDefaultWidths(widened, fmt::format("/DW {:.5f}", *w));
  }
  bool differs = widened != body;
  return {std::move(widened), differs};
}

Result<std::string> fixGlyphWidths(std::string_view pdf, const AdvanceTables& tables) {
  auto offsets = parseXrefOffsets(pdf);
  if (!offsets) return failure(offsets.error());
  if (offsets->empty()) return std::string(pdf);
  std::list<std::string> repairedBodies;  // the views below point into it (a list never moves)
  std::map<int, BodyText> bodies;
  bool any = false;
  for (const auto& [num, offset] : *offsets) {
    if (num < 1) continue;
    auto body = objectBody(pdf, offset);
    if (!body) continue;
    auto [repaired, changed] = repairWidths(*body, tables);
    any = any || changed;
    bodies[num] =
        changed ? std::string_view(repairedBodies.emplace_back(std::move(repaired))) : *body;
  }
  if (!any) return std::string(pdf);
  return assemblePDF(bodies, offsets->rbegin()->first, trailerInfo(pdf));
}

}  // namespace nolt::post
