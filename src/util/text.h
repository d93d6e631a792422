// Small text helpers that know about Unicode letters, not only ASCII.
#pragma once

#include <string>
#include <string_view>

namespace nolt {

// Simple (one-to-one) case mapping for the Latin, Greek and Cyrillic letters; other code points
// and invalid bytes pass through unchanged.
char32_t toLowerRune(char32_t cp);
char32_t toUpperRune(char32_t cp);
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

// Whether `c` is Unicode white space.
bool isSpaceRune(char32_t c);

// `text` without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view text);

// `url` without the user-info part of its authority ("user:password@"), for showing it: a
// password written into an address must never reach a message or the screen.
std::string withoutUserInfo(std::string_view url);

}  // namespace nolt
