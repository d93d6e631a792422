// Quoting of user-typed values in messages.
#pragma once

#include <string>
#include <string_view>

namespace nolt {

// `text` between double quotes with backslash escapes for quotes, backslashes, control
// characters, non-printing code points and bytes that are not valid UTF-8 (\a \b \f \n \r \t \v,
// \xHH, \uHHHH), so a message always shows exactly what was typed.
std::string quote(std::string_view text);

}  // namespace nolt
