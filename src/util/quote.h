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

// Whether visible() keeps line breaks and tabs as they are.
enum class LineBreaks { escape, keep };

// `text` made safe for a terminal, the one form every human line and message takes on its way
// out: control characters, C1 controls, line and paragraph separators, the bidirectional
// embeddings, overrides and isolates (which would show "exe.dump" for "pmud.exe") and bytes that
// are not valid UTF-8 become visible escapes (\n, \r, \t, \x1b, \u009b, \u202e, \xff), so
// text from elsewhere cannot move the cursor, retitle the window, clear the screen, reorder what
// follows it or start a line of its own. With LineBreaks::keep, newline and tab stay, for a text
// meant to span lines. Everything else, backslashes and quotes included, is left as it is.
std::string visible(std::string_view text, LineBreaks breaks = LineBreaks::escape);

// JSON text, as the JSON writer makes it (controls below U+0020 already escaped, other
// characters raw inside its strings), with every other character that visible() escapes written
// as a \uXXXX escape: the same JSON value, safe to show on a terminal. A byte that is not UTF-8
// becomes \ufffd.
std::string visibleJSON(std::string_view json);

}  // namespace nolt
