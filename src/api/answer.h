// How a successful answer's records are read: a missing or null field is empty and unknown keys
// are passed over, so a server that adds to a record is still understood; a field of the wrong
// type or outside its row's range is refused, so a changed one is reported rather than misread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/error.h"
#include "util/fields.h"
#include "util/quote.h"

namespace nolt::api {

struct AnswerDialect {
  using json = nlohmann::json;
  struct Path {
    const char* what;  // the record, as a message names it: "a client"
    std::string_view key;
  };
  static constexpr bool fileOrder = false;

  static Path at(Path p, std::string_view key) { return {p.what, key}; }
  template <class E>
  static Path element(Path p, std::string_view key, std::size_t) {
    return {p.what, key};
  }
  static Status object(const json& v, Path p) {
    if (v.is_object()) return {};
    return failure(errorf("read server response: {} is not an object", p.what));
  }
  static Status unknown(std::string_view, Path) { return {}; }
  static const json* find(const json& v, std::string_view key) {
    auto it = v.find(key);
    return it == v.end() || it->is_null() ? nullptr : &*it;
  }
  static Status missing(Path p) { return bad(p); }
  static Status text(const json& v, Path p, const fields::Rule&, std::string& out) {
    if (!v.is_string()) return bad(p);
    out = v.get<std::string>();
    return {};
  }
  static Status flag(const json& v, Path p, bool& out) {
    if (!v.is_boolean()) return bad(p);
    out = v.get<bool>();
    return {};
  }
  template <fields::Integer T>
  static Status integer(const json& v, Path p, const fields::Rule& rule, T& out) {
    auto n = fields::integerWithin<T>(v, rule);
    if (!n) return bad(p);
    out = *n;
    return {};
  }
  template <class E>
  static Status list(const json& v, Path p) {
    return v.is_array() ? Status() : bad(p);
  }
  static Status bad(Path p) {
    return failure(errorf("read server response: {} has an unexpected {}", p.what, quote(p.key)));
  }
};

// The record R of answer `v`; `what` names it in a refusal.
template <fields::Tabled R>
[[nodiscard]] Result<R> readAnswer(const nlohmann::json& v, const char* what) {
  AnswerDialect dialect;
  R out{};
  if (auto st = fields::read(dialect, v, AnswerDialect::Path{what, {}}, out); !st) {
    return failure(st.error());
  }
  return out;
}

}  // namespace nolt::api
