// Unicode white space, shared by the vocabulary's trimming rules.
#pragma once

#include <string_view>

namespace nolt::vocab {

// Whether `cp` has the Unicode White_Space property.
bool isSpace(char32_t cp);

// `text` without leading and trailing Unicode white space. Bytes that are not valid UTF-8 are
// never white space.
std::string_view trimSpace(std::string_view text);

}  // namespace nolt::vocab
