// Small text and file helpers shared by several commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.h"

namespace nolt::cli {

// "512 B", "1.5 KB", "12.0 MB", "1.0 TB".
std::string humanBytes(int64_t size);

// White space collapsed and trimmed; longer than `limit` code points becomes its first
// limit - 1 code points and "…". `limit` must be at least 1.
std::string truncate(std::string_view text, std::size_t limit);

// Whether `needle` occurs in `haystack` ignoring case; an empty needle always does.
bool containsFold(std::string_view haystack, std::string_view needle);

// Writes `data` to the file the user named, by the platform layer's one policy (see
// platform::FileWriter): atomically for a file, in place for a pipe or device, through a link.
// Fails with "write <path>: <cause>".
[[nodiscard]] Status writeFile(const std::filesystem::path& path, std::string_view data);
// The same for a name given as UTF-8 text (an argument, a name the server chose).
[[nodiscard]] Status writeFile(const std::string& path, std::string_view data);

// The metadata of `path` (links followed) and, for a regular file, its bytes. Fails with
// "read <path>: <cause>": a path that cannot be looked at, a directory or other file that is not
// a regular one (read from, a pipe could block forever), or a file longer than `limit`.
struct FileStatus {
  bool isDirectory = false;
  int64_t size = 0;
};
[[nodiscard]] Result<FileStatus> statFile(const std::filesystem::path& path);
[[nodiscard]] Result<std::string> readRegularFile(const std::filesystem::path& path,
                                                  std::size_t limit);
// The same for names given as UTF-8 text.
[[nodiscard]] Result<FileStatus> statFile(const std::string& path);
[[nodiscard]] Result<std::string> readRegularFile(const std::string& path, std::size_t limit);

// Empty when `name`, a file name the server chose, may be written in the current directory
// without --out: a plain name (valid UTF-8 of at most 255 bytes, no control or bidirectional
// control characters, not only spaces nor ending with one, not starting with a dot or a dash,
// not a device name such as NUL or CON) of no existing file. Otherwise the reason it may not
// ("starts with a dot", "is too long (300 bytes, more than 255)", "already exists", ...).
std::string downloadNameProblem(std::string_view name);

// `word` as one word of a POSIX shell command line: as it is when it holds only letters,
// digits and "/._-+:,=@%", else in single quotes (a quote inside written '\'').
std::string shellWord(std::string_view word);

// A string as itself, a whole number in decimal, anything else (missing, null, a fraction,
// boolean, object) as "".
std::string stringField(const nlohmann::json& values, std::string_view key);

// The whole number under `key` of an answer; nullopt when it is missing or null. Anything else
// (a fraction, 1e300, a number past the 64-bit range, a string) fails with "read server
// response: "key" must be a whole number, got ...": an answer of unexpected shape.
[[nodiscard]] Result<std::optional<int64_t>> wholeField(const nlohmann::json& values,
                                                        std::string_view key);

}  // namespace nolt::cli
