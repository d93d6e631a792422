/*
 * Changes case, trims white space and strips user info from URLs, without consulting the locale.
 * toLower and toUpper pass each decoded character through a one-to-one mapping that covers Latin,
 * Greek and Cyrillic ranges and returns other characters unchanged. trimSpace decodes in the same
 * way, while withoutUserInfo searches plain bytes for ASCII delimiters.
 */
#include "util/text.h"

#include "util/utf8.h"

namespace nolt {
namespace {

// The output can differ in length from the input: U+0130 takes two bytes and its lower case here,
// i, takes one. An invalid byte is copied as it stands.
template <class Map>
std::string mapRunes(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune r = utf8::decode(text, pos);
    if (r.valid) {
      utf8::append(out, map(r.value));
    } else {
      out.push_back(text[pos]);
    }
    pos += r.width;
  }
  return out;
}

}  // namespace

char32_t toLowerRune(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  // 0xD7 is the multiplication sign, which sits among the capitals.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs upper/lower on even/odd, shifted by one in 0x139-0x148 and
    // 0x179-0x17E; a few letters have no partner in the block.
    if (c == 0x130) return 'i';
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // Here the capitals are odd, so 0x139 gives 0x13A; in the rest of the block they are even, so
    // 0x100 gives 0x101.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    return (c % 2 == 0) ? c + 1 : c;
  }
  // 0x3A2 is an unassigned gap in the Greek capitals.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

char32_t toUpperRune(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  // The micro sign maps to Greek capital mu, which lowers to 0x3BC, so the round trip does not
  // return 0xB5.
  if (c == 0xB5) return 0x39C;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return 'I';
    if (c == 0x130 || c == 0x138 || c == 0x149) return c;
    if (c == 0x17F) return 'S';
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  // Final sigma shares its capital with 0x3C3. This must precede the range below, which would turn
  // it into the unassigned 0x3A2.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

std::string toLower(std::string_view text) {
  return mapRunes(text, toLowerRune);
}
std::string toUpper(std::string_view text) {
  return mapRunes(text, toUpperRune);
}

bool isSpaceRune(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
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
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view text) {
  // begin at text.size() means no visible character has been met yet. Text that is all white space
  // leaves begin past end and yields an empty view.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune r = utf8::decode(text, pos);
    if (!r.valid || !isSpaceRune(r.value)) {
      if (begin == text.size()) begin = pos;
      end = pos + r.width;
    }
    pos += r.width;
  }
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

std::string withoutUserInfo(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const std::size_t start = scheme + 3;
  // The search for @ stops where the authority ends, so an @ in a path or query is left alone.
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  // The last @ is the separator, since a password may hold one: u:p@q@h leaves h.
  const std::size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

}  // namespace nolt
