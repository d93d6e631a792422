/*
 * Defines which code points count as white space and trims them from both ends of a UTF-8 text by
 * whole code points.
 */
#include "vocab/space.h"

#include "util/utf8.h"

namespace nolt::vocab {

bool isSpace(char32_t cp) {
  switch (cp) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// One forward pass records the first and last code point to keep; invalid bytes count as text. " a
// b " gives 1 and 4, while a blank text leaves begin past end.
std::string_view trimSpace(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune r = utf8::decode(text, pos);
    if (!r.valid || !isSpace(r.value)) {
      if (begin == text.size()) begin = pos;
      end = pos + r.width;
    }
    pos += r.width;
  }
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

}  // namespace nolt::vocab
