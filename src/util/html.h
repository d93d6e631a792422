// Escaping text for HTML, in text and in quoted attribute values alike.
#pragma once

#include <string>
#include <string_view>

namespace nolt {

// Appends `text` with &, <, >, " and ' written as character references.
void appendEscapedHTML(std::string& out, std::string_view text);

std::string htmlEscape(std::string_view text);

}  // namespace nolt
