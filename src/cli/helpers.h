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

// Creates or truncates `path` (0644 when new) and writes all of `data`.
// Fails with "write <path>: <cause>".
[[nodiscard]] Status writeFile(const std::filesystem::path& path, std::string_view data);

// A string as itself, a whole number in decimal, anything else (missing, null, a fraction,
// boolean, object) as "".
std::string stringField(const nlohmann::json& values, std::string_view key);

// The whole number under `key` of an answer; nullopt when it is missing or null. Anything else
// (a fraction, 1e300, a number past the 64-bit range, a string) fails with "read server
// response: "key" must be a whole number, got ...": an answer of unexpected shape.
[[nodiscard]] Result<std::optional<int64_t>> wholeField(const nlohmann::json& values,
                                                        std::string_view key);

}  // namespace nolt::cli
