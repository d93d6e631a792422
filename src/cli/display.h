// How values are written for people: sizes, shortened texts, shell words, and case-blind search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace nolt::cli {

// "512 B", "1.5 KB", "12.0 MB", "1.0 TB".
std::string humanBytes(int64_t size);

// White space collapsed and trimmed; longer than `limit` code points becomes its first
// limit - 1 code points and "…". `limit` must be at least 1.
std::string truncate(std::string_view text, std::size_t limit);

// Whether `needle` occurs in `haystack` ignoring case; an empty needle always does.
bool containsFold(std::string_view haystack, std::string_view needle);

// `word` as one word of a POSIX shell command line: as it is when it holds only letters,
// digits and "/._-+:,=@%", else in single quotes (a quote inside written '\''). A word with
// a character a terminal line shows escaped (a control, a line separator, a bidirectional
// override, a byte that is not UTF-8) is written $'...' with every such byte as \xHH, so what
// is shown is what the shell reads back.
std::string shellWord(std::string_view word);

// A command line for the user to paste: each word through shellWord, joined by spaces. Every
// command the program prints to be run goes through here.
std::string commandLine(std::initializer_list<std::string_view> words);

}  // namespace nolt::cli
