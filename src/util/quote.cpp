/*
 * Rewrites text so that characters which would hide or act on a terminal show as escapes: between
 * double quotes, bare, or as JSON text. Each loop walks the bytes with utf8::decode, copies the
 * original bytes of a character that may show as itself, and escapes the rest. A byte that fails
 * to decode has width 1, so the walk resumes at the very next byte.
 */
#include "util/quote.h"

#include <fmt/format.h>

#include "util/utf8.h"

namespace nolt {
namespace {

// The embeddings, overrides and isolates: each reorders the text after it until its pop.
bool bidiControl(char32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Beyond ASCII's controls, what visible() shows escaped: DEL, the C1 controls, the line and
// paragraph separators and the bidirectional controls.
bool hiddenOnTerminal(char32_t cp) {
  return cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         bidiControl(cp);
}

// Code points shown as escapes rather than as themselves: controls, the line and paragraph
// separators, the byte-order mark and unassigned-looking specials that would hide in a message.
bool printable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp <= 0x9F) return false;
  if (cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
  if (cp >= 0x200B && cp <= 0x200F) return false;
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
  if (bidiControl(cp)) return false;
  return true;
}

}  // namespace

// Backslashes are escaped too, so a typed backslash followed by n stays distinct from a real line
// break. Empty text still gives the two quotes.
std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune r = utf8::decode(text, pos);
    if (!r.valid) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
      pos += 1;
      continue;
    }
    const char32_t cp = r.value;
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (printable(cp)) {
          out.append(text.substr(pos, r.width));
        } else if (cp < 0x80) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
        } else {
          out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
        }
    }
    pos += r.width;
  }
  out.push_back('"');
  return out;
}

// The limit counts bytes of the input, not of the escaped result, and the dots stand outside the
// quotes. With maxBytes 4, abc€ keeps only abc, because the three-byte € would end at byte 6.
std::string quotePrefix(std::string_view text, std::size_t maxBytes) {
  const std::string_view head = utf8::prefix(text, maxBytes);
  if (head.size() == text.size()) return quote(text);
  return quote(head) + "...";
}

std::string visible(std::string_view text, LineBreaks breaks) {
  std::string out;
  out.reserve(text.size());
  const bool keep = breaks == LineBreaks::keep;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune r = utf8::decode(text, pos);
    const char32_t cp = r.value;
    if (!r.valid) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
    } else if ((cp == '\n' || cp == '\t') && keep) {
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
    } else if (hiddenOnTerminal(cp)) {
      // Four digits are enough: the highest code point hiddenOnTerminal accepts is U+2069.
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
    } else {
      out.append(text.substr(pos, r.width));
    }
    pos += r.width;
  }
  return out;
}

std::string visibleJSON(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t pos = 0; pos < json.size();) {
    utf8::Rune r = utf8::decode(json, pos);
    if (!r.valid) {
      out += "\\ufffd";
    } else if (hiddenOnTerminal(r.value)) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(r.value));
    } else {
      out.append(json.substr(pos, r.width));
    }
    pos += r.width;
  }
  return out;
}

}  // namespace nolt
