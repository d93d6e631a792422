// The FriBidi adapter: the Unicode Bidirectional Algorithm for one line of text, with FriBidi
// kept out of every other file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nolt::font {

// One line's embedding levels (odd: right to left) and its visual order.
struct BidiLine {
  std::vector<uint8_t> levels;            // by logical index
  std::vector<uint32_t> visualToLogical;  // visualToLogical[v] is the character drawn v-th
};

// Whether `text` holds a right-to-left character (Hebrew, Arabic and the like); a line without
// one is drawn in logical order and skips the algorithm.
bool hasRightToLeft(std::u32string_view text);

// The levels and visual order of `text` as one line of its own paragraph, whose direction is
// that of its first strong character (left to right when it has none). Numbers inside a
// right-to-left run keep their left-to-right order. Never fails: should the library report an
// error, the line comes back in logical order at level 0.
BidiLine bidiLine(std::u32string_view text);

// The mirrored form of `c` for right-to-left text ("(" for ")"), or `c` itself.
char32_t mirrored(char32_t c);

}  // namespace nolt::font
