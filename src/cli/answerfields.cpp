#include "cli/answerfields.h"

#include <fmt/format.h>

#include "util/json.h"
#include "util/quote.h"

namespace nolt::cli {

std::string stringField(const nlohmann::json& values, std::string_view key) {
  if (!values.is_object()) return "";
  auto it = values.find(key);
  if (it == values.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_unsigned()) return fmt::format("{}", it->get<uint64_t>());
  if (it->is_number_integer()) return fmt::format("{}", it->get<int64_t>());
  return "";
}

Result<std::optional<int64_t>> wholeField(const nlohmann::json& values, std::string_view key) {
  if (!values.is_object()) return std::optional<int64_t>();
  auto it = values.find(key);
  if (it == values.end() || it->is_null()) return std::optional<int64_t>();
  if (auto n = exactInt64(*it)) return std::optional<int64_t>(*n);
  return failure(errorf("read server response: {} must be a whole number, got {}", quote(key),
                        describeJSON(*it)));
}

}  // namespace nolt::cli
