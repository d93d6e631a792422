// Reading a server answer for showing it: texts and numbers are taken as they can be shown, and
// only a number that is not whole refuses the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.h"
#include "util/fields.h"

namespace nolt::cli {

// A string as itself, a whole number in decimal, anything else (missing, null, a fraction,
// boolean, object) as "".
std::string stringField(const nlohmann::json& values, std::string_view key);

// The whole number under `key` of an answer; nullopt when it is missing or null. Anything else
// (a fraction, 1e300, a number past the 64-bit range, a string) fails with "read server
// response: "key" must be a whole number, got ...": an answer of unexpected shape.
[[nodiscard]] Result<std::optional<int64_t>> wholeField(const nlohmann::json& values,
                                                        std::string_view key);

// The record tables read with the rules above: texts as stringField, integers as wholeField, a
// flag that is not a boolean as false, and an answer that is not an object as an empty record.
struct ShownDialect {
  using json = nlohmann::json;
  using Path = std::string_view;  // the key
  static constexpr bool fileOrder = false;

  static Path at(Path, std::string_view key) { return key; }
  template <class E>
  static Path element(Path, std::string_view key, std::size_t) {
    return key;
  }
  static Status object(const json&, Path) { return {}; }
  static Status unknown(std::string_view, Path) { return {}; }
  static const json* find(const json& v, std::string_view key);
  static Status missing(Path) { return {}; }
  static Status text(const json& v, Path, const fields::Rule&, std::string& out);
  static Status flag(const json& v, Path, bool& out) {
    out = v.is_boolean() && v.get<bool>();
    return {};
  }
  template <fields::Integer T>
  static Status integer(const json& v, Path key, const fields::Rule& rule, T& out) {
    auto n = fields::integerWithin<T>(v, rule);
    if (!n) return refuse(v, key, "a whole number");
    out = *n;
    return {};
  }
  template <class E>
  static Status list(const json& v, Path key) {
    return v.is_array() ? Status() : refuse(v, key, "a list");
  }
  static Status refuse(const json& v, Path key, std::string_view what);
};

// The record R of answer `v`, read for showing.
template <fields::Tabled R>
[[nodiscard]] Result<R> readShown(const nlohmann::json& v) {
  ShownDialect dialect;
  R out{};
  if (auto st = fields::read(dialect, v, std::string_view(), out); !st) return failure(st.error());
  return out;
}

}  // namespace nolt::cli
