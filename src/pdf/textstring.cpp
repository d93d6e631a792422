/*
 * Scans the whole input first and then writes one of two spellings of the same text.
 */
#include "pdf/textstring.h"

#include <cstdint>

#include <fmt/format.h>

#include "util/utf8.h"

namespace nolt::pdf {

std::string TextString(std::string_view utf8) {
  bool ascii = true;
  // Empty text counts as ASCII and gives "()"; one tab or accented letter sends the whole text to
  // hex.
  for (unsigned char c : utf8)
    ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) {
    std::string out = "(";
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    return out + ")";
  }
  std::string out = "<FEFF";
  for (char32_t cp : utf8::decodeAll(utf8)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += fmt::format("{:04X}{:04X}", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
    } else {
      out += fmt::format("{:04X}", static_cast<uint32_t>(cp));
    }
  }
  return out + ">";
}

}  // namespace nolt::pdf
