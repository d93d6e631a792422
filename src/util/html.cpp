/*
 * Works byte by byte, which leaves UTF-8 whole because bytes of multi-byte characters are never
 * ASCII. A reference already in the text is escaped again, since its & is replaced too.
 */
#include "util/html.h"

namespace nolt {

void appendEscapedHTML(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out += c;
    }
  }
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscapedHTML(out, text);
  return out;
}

}  // namespace nolt
