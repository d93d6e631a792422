// How values are written for people: sizes, shortened texts, shell words, and case-blind search.
#pragma once

#include <cstddef>
#include <cstdint>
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
// digits and "/._-+:,=@%", else in single quotes (a quote inside written '\'').
std::string shellWord(std::string_view word);

}  // namespace nolt::cli
