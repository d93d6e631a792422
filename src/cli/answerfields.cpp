/*
 * Takes values out of a server answer for display. stringField and ShownDialect::text render
 * through shown, which turns what it cannot show into an empty text, while wholeField goes through
 * ShownDialect's find and integer, so a value of the wrong shape becomes an error.
 */
#include "cli/answerfields.h"

#include <fmt/format.h>

#include "util/json.h"
#include "util/quote.h"

namespace nolt::cli {

namespace {

std::string shown(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  // Unsigned is tested first because is_number_integer is true for unsigned values too, and those
  // above INT64_MAX do not fit int64_t.
  if (v.is_number_unsigned()) return fmt::format("{}", v.get<uint64_t>());
  if (v.is_number_integer()) return fmt::format("{}", v.get<int64_t>());
  return "";
}

}  // namespace

std::string stringField(const nlohmann::json& values, std::string_view key) {
  if (!values.is_object()) return "";
  auto it = values.find(key);
  return it == values.end() ? "" : shown(*it);
}

Result<std::optional<int64_t>> wholeField(const nlohmann::json& values, std::string_view key) {
  if (!values.is_object()) return std::optional<int64_t>();
  const nlohmann::json* v = ShownDialect::find(values, key);
  if (v == nullptr) return std::optional<int64_t>();
  int64_t n = 0;
  if (auto st = ShownDialect::integer(*v, key, {}, n); !st) return failure(st.error());
  return std::optional<int64_t>(n);
}

const nlohmann::json* ShownDialect::find(const json& v, std::string_view key) {
  auto it = v.find(key);
  // The pointer leads into v and lives no longer than it.
  return it == v.end() || it->is_null() ? nullptr : &*it;
}

Status ShownDialect::text(const json& v, Path, const fields::Rule&, std::string& out) {
  out = shown(v);
  return {};
}

Status ShownDialect::refuse(const json& v, Path key, std::string_view what) {
  return failure(
      errorf("read server response: {} must be {}, got {}", quote(key), what, describeJSON(v)));
}

}  // namespace nolt::cli
