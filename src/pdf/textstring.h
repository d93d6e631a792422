// PDF text strings for what the document says about itself (titles, alternative texts,
// annotation contents).
#pragma once

#include <string>
#include <string_view>

namespace nolt::pdf {

// `utf8` as a PDF text string: a literal with (, ) and \ escaped when it is printable ASCII
// (half the bytes of the other form), else UTF-16BE hex with its byte-order mark, so that no
// byte of the text can end the string or the object early.
std::string TextString(std::string_view utf8);

}  // namespace nolt::pdf
