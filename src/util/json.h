// Small helpers around the JSON library, shared by every reader of JSON text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace nolt {

// The library's message for a failed read, without its internal "[json.exception...] " tag.
std::string jsonReaderMessage(const nlohmann::json::exception& e);

}  // namespace nolt
