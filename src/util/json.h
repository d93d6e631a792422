// Small helpers around the JSON library, shared by every reader of JSON text: the input file,
// the settings files and every server answer are read through ParseJSON, so one depth limit
// and one way of describing a bad value hold everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.h"

namespace nolt {

// How deep arrays and objects may nest in any JSON the program reads. A quotation nests about
// five levels and the server's answers about as many; far deeper text is not one of ours, and
// code that walks a value recursively (printing it, comparing it) must never meet it.
inline constexpr std::size_t kMaxJSONDepth = 64;

// How much of the text is JSON: the first value only (whatever follows it is not looked at),
// or the whole text, white space aside.
enum class JSONText { FirstValue, Whole };

// The JSON value of `text`. Fails with the reader's message, its quoted excerpt cut short (see
// jsonReaderMessage), or with "nested more than 64 levels deep". Nothing is thrown.
template <class Json>
[[nodiscard]] Result<Json> ParseJSON(std::string_view text, JSONText extent = JSONText::FirstValue);

extern template Result<nlohmann::json> ParseJSON(std::string_view, JSONText);
extern template Result<nlohmann::ordered_json> ParseJSON(std::string_view, JSONText);

// The library's message for a failed read, without its internal "[json.exception...] " tag and
// with the excerpt it quotes ("last read: '...'") cut to a short prefix.
std::string jsonReaderMessage(const nlohmann::json::exception& e);
std::string jsonReaderMessage(std::string_view what);
// A reader's message (from jsonReaderMessage or ParseJSON) without any text it quotes from the
// input, only where and what went wrong: for a file that holds a secret.
std::string withoutExcerpt(std::string_view message);

// A bad value for a message, without walking it: a string as a quoted short prefix, a number or
// literal as written, "an object" or "an array" for containers.
std::string describeJSON(const nlohmann::json& v);
std::string describeJSON(const nlohmann::ordered_json& v);

// The value as an int64_t when it is an integer that fits; nullopt for a float (1.5, 1e300), an
// unsigned value above the range, or anything that is not a number.
std::optional<int64_t> exactInt64(const nlohmann::json& v);
std::optional<int64_t> exactInt64(const nlohmann::ordered_json& v);

}  // namespace nolt
