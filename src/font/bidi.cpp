/*
 * Runs FriBidi over one line and hands its answer back as plain vectors. The library steps in
 * bidiLine depend on their order: brackets are found from the character types, levels from both,
 * and the visual order from the levels. An empty or oversized line and a failing step fall back to
 * logicalOrder, the identity order at level 0.
 */
#include "font/bidi.h"

#include <fribidi.h>

#include <limits>
#include <numeric>

namespace nolt::font {
namespace {

BidiLine logicalOrder(std::size_t n) {
  BidiLine line;
  line.levels.assign(n, 0);
  line.visualToLogical.resize(n);
  std::iota(line.visualToLogical.begin(), line.visualToLogical.end(), 0u);
  return line;
}

}  // namespace

bool hasRightToLeft(std::u32string_view text) {
  for (char32_t c : text) {
    // Arabic-Indic digits are numbers, not right-to-left letters, so only the second test catches
    // them.
    FriBidiCharType t = fribidi_get_bidi_type(c);
    if (FRIBIDI_IS_RTL(t) || FRIBIDI_IS_ARABIC(t)) return true;
  }
  return false;
}

BidiLine bidiLine(std::u32string_view text) {
  const std::size_t n = text.size();
  if (n == 0 || n > static_cast<std::size_t>(std::numeric_limits<FriBidiStrIndex>::max()))
    return logicalOrder(n);
  const auto len = static_cast<FriBidiStrIndex>(n);
  std::vector<FriBidiChar> chars(text.begin(), text.end());
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiBracketType> brackets(n);
  std::vector<FriBidiLevel> levels(n);
  std::vector<FriBidiStrIndex> map(n);
  fribidi_get_bidi_types(chars.data(), len, types.data());
  fribidi_get_bracket_types(chars.data(), len, types.data(), brackets.data());
  // An open direction; the next call writes the resolved one into `base` for the reorder step.
  FriBidiParType base = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base,
                                          levels.data()) == 0) {
    return logicalOrder(n);
  }
  // The reorder call permutes the map it is given, so the map must start as the identity.
  std::iota(map.begin(), map.end(), 0);
  // Marks are not moved: each run is shaped as a whole, which places them on their letters.
  if (fribidi_reorder_line(0, types.data(), len, 0, base, levels.data(), nullptr, map.data()) ==
      0) {
    return logicalOrder(n);
  }
  BidiLine line;
  line.levels.reserve(n);
  line.visualToLogical.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // `i` is a logical index into levels but a visual position in map.
    line.levels.push_back(levels[i] < 0 ? 0 : static_cast<uint8_t>(levels[i]));
    FriBidiStrIndex logical = map[i];
    if (logical < 0 || logical >= len) return logicalOrder(n);
    line.visualToLogical.push_back(static_cast<uint32_t>(logical));
  }
  return line;
}

char32_t mirrored(char32_t c) {
  FriBidiChar m = 0;
  return fribidi_get_mirror_char(c, &m) ? static_cast<char32_t>(m) : c;
}

}  // namespace nolt::font
