/*
 * Converts between UTF-8 bytes and code points, and brings saved text to UTF-8. Counting, cutting
 * and whole-text decoding all step through decode by the width it returns, so they agree on where
 * characters begin, broken input included. The UTF-16 conversion builds its output with append.
 */
#include "util/utf8.h"

namespace nolt::utf8 {

Rune decode(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so neither is
  // accepted as a lead byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kInvalid, 1, false};
  }
  // The sequence needs its lead byte plus `need` more: E2 82 at the end of the text has 2 bytes
  // left and need 2, so it is cut off.
  if (text.size() - pos <= need) return {kInvalid, 1, false};
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return {kInvalid, 1, false};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, which is €.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum catches overlong forms the lead byte lets through, such as E0 80 80, which decodes
  // to 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1, false};
  return {cp, need + 1, true};
}

void append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kInvalid;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode(text, pos).width)
    ++n;
  return n;
}

std::string_view prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t width = decode(text, end).width;
    // A character that would cross the limit is left out whole, so the result can be shorter than
    // maxBytes, even empty.
    if (end + width > maxBytes) break;
    end += width;
  }
  return text.substr(0, end);
}

std::u32string decodeAll(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    Rune r = decode(text, pos);
    out.push_back(r.value);
    pos += r.width;
  }
  return out;
}

Result<std::string> fromSavedText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  const bool little = bytes.starts_with("\xFF\xFE");
  if (!little && !bytes.starts_with("\xFE\xFF")) return std::string(bytes);
  bytes.remove_prefix(2);
  if (bytes.size() % 2 != 0) return failure(Error("the text is UTF-16 of odd length"));
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(little ? a | (b << 8) : (a << 8) | b);
  };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    // The bound makes sure a second unit is there to read after a high surrogate.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step skips the low half,
        // which is already used.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // Joined pairs are above this range by now, so only lone halves match. Without the test,
    // append would silently turn them into U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      return failure(Error("the text holds an unpaired UTF-16 surrogate"));
    }
    append(out, cp);
  }
  return out;
}

}  // namespace nolt::utf8
