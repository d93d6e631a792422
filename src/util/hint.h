// Hints: one line telling the user how to put a mistake right, carried with the error that
// reports it. The layer that knows the remedy attaches it; only the front end prints it, after
// the error's own message, which stays exactly as it was.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace nolt {

// The payload of an error node that adds a hint; its message is the cause's, unchanged.
struct Hint {
  std::string text;
};

// `err` with `text` attached as a hint; the message is the same, and as<>/is() see through it.
Error withHint(const Error& err, std::string text);

// Every hint along the chain, outermost first, each once.
std::vector<std::string> hintsOf(const Error& err);

// The candidate nearest to `word` within two edits (an adjacent swap counts as one), compared
// without regard to letter case when `foldCase`; the first of equals wins. Empty when none is
// that near, or when `word` is already one of them.
std::string nearestWithin2(std::string_view word, std::span<const std::string> candidates,
                           bool foldCase = false);

// "a, b, c".
std::string commaList(std::span<const std::string> items);

}  // namespace nolt
