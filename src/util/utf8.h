// UTF-8 decoding and encoding shared by text measurement, formatting and quoting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::utf8 {

// The replacement character returned for a byte sequence that is not valid UTF-8.
inline constexpr char32_t kInvalid = 0xFFFD;

struct Rune {
  char32_t value;     // kInvalid when the bytes were not valid UTF-8
  std::size_t width;  // bytes consumed, at least 1 for non-empty input
  bool valid;
};

// Decodes the code point starting at `text[pos]`. Overlong forms, surrogates and values above
// U+10FFFF are invalid and consume one byte. `pos` must be less than text.size().
Rune decode(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `cp` (values that are not scalar values become U+FFFD).
void append(std::string& out, char32_t cp);

// Number of code points, each invalid byte counting as one.
std::size_t count(std::string_view text);

// The longest start of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence, for cutting text short in messages.
std::string_view prefix(std::string_view text, std::size_t maxBytes);

// Decodes the whole text, invalid bytes becoming U+FFFD.
std::u32string decodeAll(std::string_view text);

// The text of a file or stream as UTF-8, the way Windows editors and shells save it: a UTF-8
// byte-order mark is dropped, and text that starts with a UTF-16 one (either byte order; Windows
// PowerShell 5.1's ">" writes little-endian) is converted. Other bytes are returned unchanged.
// Fails with "the text is UTF-16 of odd length" or "the text holds an unpaired UTF-16 surrogate".
[[nodiscard]] Result<std::string> fromSavedText(std::string_view bytes);

}  // namespace nolt::utf8
