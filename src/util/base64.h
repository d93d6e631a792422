// Standard Base64 (RFC 4648 alphabet with "+" and "/", padded with "=").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nolt {

std::string base64Std(std::span<const uint8_t> data);
std::string base64Std(std::string_view data);

// Decodes padded standard Base64; nullopt on any character outside the alphabet or bad padding.
std::optional<std::vector<uint8_t>> base64StdDecode(std::string_view text);

}  // namespace nolt
