// Quoting of user-typed values in messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nolt {

// `text` between double quotes with backslash escapes for quotes, backslashes, control
// characters, non-printing code points and bytes that are not valid UTF-8 (\a \b \f \n \r \t \v,
// \xHH, \uHHHH), so a message always shows exactly what was typed.
std::string quote(std::string_view text);

// quote() of at most the first `maxBytes` bytes of `text`, cut on a character boundary and
// followed by "..." when cut: outside text named in a message, whatever its length.
std::string quotePrefix(std::string_view text, std::size_t maxBytes = 40);

// `text` made safe for a terminal: control characters other than newline and tab, C1 controls
// and bytes that are not valid UTF-8 become visible escapes (\x1b, \u009b, \xff), so text from
// elsewhere cannot move the cursor, retitle the window or clear the screen. Everything else,
// backslashes and quotes included, is left as it is.
std::string visible(std::string_view text);

}  // namespace nolt
