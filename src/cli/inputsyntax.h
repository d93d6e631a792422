// Places in the text of an input file, for messages a person can act on in an editor: the line
// and column of a key, a key given twice in one object, and what a syntax error most likely
// was. Each operation walks the text once, without recursion, no deeper than the JSON reader
// reads (kMaxJSONDepth).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::cli {

struct TextPlace {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Where byte `offset` of `text` stands, line and column from 1. The column counts characters,
// as an editor does; a leading byte-order mark is not one.
TextPlace placeAt(std::string_view text, std::size_t offset);

// "line 14, column 9".
std::string describe(TextPlace place);

// Refuses the first object of `text` that gives a key twice, at any depth, keys compared
// without regard to letter case as the reader matches them: "duplicate key "qty" in items[1] at
// line 16, column 9 (first at line 14, column 9)". `text` has already been read as JSON; only
// its first value is looked at.
[[nodiscard]] Status refuseRepeatedKeys(std::string_view text);

// The byte offset of `key` (letter case aside) in the object at `where`, named as the reader's
// messages name a position ("" for the top, "items[1]", "items[0].subItems[2]"); nullopt when
// that object has no such key.
std::optional<std::size_t> keyOffset(std::string_view text, std::string_view where,
                                     std::string_view key);

// For a text the JSON reader stopped in at byte `stop` (the last byte it read; text.size() when
// the text ended first): what the writer most likely left out or put in too many (a comma, a
// colon, a closing brace or bracket) and the place to mend it, as one line. Empty when it is
// none of those, or when the walk does not stop where the reader did.
std::string syntaxSlip(std::string_view text, std::size_t stop);

// `message`, a JSON reader's "... at line L, column C: ..." about byte `stop` of `text`, with
// the column counted in characters as placeAt counts it; unchanged when it names no such place
// or another line.
std::string withCharacterColumn(std::string_view message, std::string_view text, std::size_t stop);

}  // namespace nolt::cli
