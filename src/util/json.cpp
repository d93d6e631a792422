#include "util/json.h"

#include <string_view>

namespace nolt {

std::string jsonReaderMessage(const nlohmann::json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    if (auto close = text.find("] "); close != std::string_view::npos)
      text.remove_prefix(close + 2);
  }
  return std::string(text);
}

}  // namespace nolt
