// Single fields of a server answer that no record table covers, read for showing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.h"

namespace nolt::cli {

// A string as itself, a whole number in decimal, anything else (missing, null, a fraction,
// boolean, object) as "".
std::string stringField(const nlohmann::json& values, std::string_view key);

// The whole number under `key` of an answer; nullopt when it is missing or null. Anything else
// (a fraction, 1e300, a number past the 64-bit range, a string) fails with "read server
// response: "key" must be a whole number, got ...": an answer of unexpected shape.
[[nodiscard]] Result<std::optional<int64_t>> wholeField(const nlohmann::json& values,
                                                        std::string_view key);

}  // namespace nolt::cli
