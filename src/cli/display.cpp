/*
 * Turns values into text for a terminal or a shell: sizes get a unit, long text is cut by code
 * points, and words are quoted so that they can be pasted. The functions keep no state.
 * commandLine builds on shellWord, which picks the bare, the escaped or the single-quoted form
 * from the word's content.
 */
#include "cli/display.h"

#include <algorithm>

#include <fmt/format.h>

#include "util/quote.h"
#include "util/text.h"
#include "util/utf8.h"

namespace nolt::cli {

std::string humanBytes(int64_t size) {
  if (size < 1024) return fmt::format("{} B", size);
  double value = static_cast<double>(size);
  for (const char* unit : {"KB", "MB", "GB"}) {
    value /= 1024;
    if (value < 1024) return fmt::format("{:.1f} {}", value, unit);
  }
  // value is in GB here, so one more division gives TB, the largest unit.
  return fmt::format("{:.1f} TB", value / 1024);
}

std::string truncate(std::string_view text, std::size_t limit) {
  std::u32string collapsed;
  bool pendingSpace = false;
  for (char32_t c : utf8::decodeAll(text)) {
    if (isSpaceRune(c)) {
      // Nothing is pending before the first character, and a space still pending at the end is
      // dropped, which trims both ends.
      pendingSpace = !collapsed.empty();
      continue;
    }
    if (pendingSpace) collapsed.push_back(U' ');
    pendingSpace = false;
    collapsed.push_back(c);
  }
  if (collapsed.size() > limit) {
    // Leaves room for the ellipsis: "abcdefg" with limit 5 becomes "abcd…".
    collapsed.resize(limit - 1);
    collapsed.push_back(U'\u2026');
  }
  std::string out;
  for (char32_t c : collapsed)
    utf8::append(out, c);
  return out;
}

bool containsFold(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  return toLower(haystack).find(toLower(needle)) != std::string::npos;
}

std::string shellWord(std::string_view word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("/._-+:,=@%").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(word);
  if (visible(word) != word) {
    // Bytes the shell reads back from escapes: nothing the terminal would alter is left.
    std::string out = "$'";
    for (char c : word) {
      const auto b = static_cast<unsigned char>(c);
      // Works on bytes, so é becomes \xc3\xa9.
      if (b < 0x20 || b >= 0x7F) {
        out += fmt::format("\\x{:02x}", b);
      } else if (c == '\'' || c == '\\') {
        out.push_back('\\');
        out.push_back(c);
      } else {
        out.push_back(c);
      }
    }
    out.push_back('\'');
    return out;
  }
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::string commandLine(std::initializer_list<std::string_view> words) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out.push_back(' ');
    out += shellWord(w);
  }
  return out;
}

}  // namespace nolt::cli
