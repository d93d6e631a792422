// One table per record that goes over the wire: each row names a JSON key, the member it fills
// and what a reader requires of it. The writer, every reader and the input file's JSON Schema
// walk the same rows, so a key list written once cannot drift between writer and reader, or
// between the program and the server.
//
// A record opts in by specialising Table:
//
//   template <> struct fields::Table<Draft> {
//     static constexpr auto rows = std::tuple{
//         fields::field("id", &Draft::id, {.min = 1}),
//         fields::field("label", &Draft::label, {.omitEmpty = true}),
//     };
//   };
//
// Readers differ in what they forgive and how they word a refusal (a server answer is read
// leniently, the input file strictly), so the walk is shared and the wording is a dialect's:
// see read() for what a dialect provides.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.h"

namespace nolt::fields {

// What a reader requires of one value and how the writer shows it.
struct Rule {
  bool required = false;  // the record is refused without it
  bool nonEmpty = false;  // text that is blank is refused
  int64_t min = std::numeric_limits<int64_t>::min();
  int64_t max = std::numeric_limits<int64_t>::max();
  bool omitEmpty = false;      // the writer leaves out an empty text or list, a zero, false
  bool nullWhenEmpty = false;  // the writer writes an empty list as null
  std::span<const std::string_view> oneOf{};  // the only texts accepted
  bool anyCase = false;                       // oneOf matched without regard to letter case
  // The most characters a text (or each text of a list) may have; 0: no limit.
  std::size_t maxLength = 0;
  std::string_view description{};
};

template <class R, class M>
struct Field {
  using Record = R;
  using Member = M;
  std::string_view key;
  M R::*member;
  Rule rule{};
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, Rule rule = {}) {
  return {key, member, rule};
}

// A row whose key is the member's own name.
#define NOLT_FIELD(Record, member, ...) \
  ::nolt::fields::field(#member, &Record::member __VA_OPT__(, ) __VA_ARGS__)

// Specialised per record with `static constexpr auto rows = std::tuple{field(...), ...};`.
template <class R>
struct Table;

template <class R>
concept Tabled = requires {
  Table<R>::rows;
};

// Calls f(row) for each row in order.
template <Tabled R, class F>
constexpr void forEachRow(F&& f) {
  std::apply([&](const auto&... rows) { (f(rows), ...); }, Table<R>::rows);
}

// Calls f(row) for each row in order until one fails.
template <Tabled R, class F>
Status eachRowUntilFailure(F&& f) {
  Status st;
  std::apply([&](const auto&... rows) { ((st ? (st = f(rows), 0) : 0), ...); }, Table<R>::rows);
  return st;
}

template <Tabled R>
constexpr std::size_t rowCount() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Table<R>::rows)>>;
}

// The record's keys in table order.
template <Tabled R>
constexpr auto keysOf() {
  std::array<std::string_view, rowCount<R>()> keys{};
  std::size_t i = 0;
  forEachRow<R>([&](const auto& row) { keys[i++] = row.key; });
  return keys;
}

// Calls f(row) for the row that fills `member`.
template <Tabled R, class M, class F>
constexpr void forRowOf(M R::*member, F&& f) {
  forEachRow<R>([&](const auto& row) {
    if constexpr (std::is_same_v<decltype(row.member), M R::*>) {
      if (row.member == member) f(row);
    }
  });
}

// The rule of the row that fills `member`.
template <Tabled R, class M>
constexpr Rule ruleOf(M R::*member) {
  Rule found{};
  forRowOf(member, [&](const auto& row) { found = row.rule; });
  return found;
}

// The key of the row that fills `member`.
template <Tabled R, class M>
constexpr std::string_view keyOf(M R::*member) {
  std::string_view found{};
  forRowOf(member, [&](const auto& row) { found = row.key; });
  return found;
}

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T, std::less<>>> : std::true_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

}  // namespace detail

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;
// A value kept as the JSON it came as (a record that carries a document of its own).
template <class T>
concept RawJson = std::same_as<T, nlohmann::json> || std::same_as<T, nlohmann::ordered_json>;
template <class T>
concept Optional = detail::IsOptional<T>::value;
template <class T>
concept List = detail::IsVector<T>::value;
template <class T>
concept Map = detail::IsMap<T>::value;

template <class T>
bool isEmpty(const T& v) {
  if constexpr (std::same_as<T, std::string> || List<T> || Map<T>) {
    return v.empty();
  } else if constexpr (Optional<T>) {
    return !v.has_value();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == T{};
  } else {
    return false;
  }
}

// The lowest and highest value a row accepts for a member of type T: the rule's range within
// what T holds.
template <Integer T>
constexpr std::pair<int64_t, uint64_t> bounds(const Rule& rule) {
  constexpr int64_t typeMin = std::is_signed_v<T> ? int64_t(std::numeric_limits<T>::min()) : 0;
  constexpr uint64_t typeMax = uint64_t(std::numeric_limits<T>::max());
  const int64_t lo = std::max(typeMin, rule.min);
  const uint64_t hi = rule.max < 0 ? 0 : std::min(typeMax, uint64_t(rule.max));
  return {lo, hi};
}

// `v` as a T within the row's range; nullopt for a value of another type (a fraction among
// them) or out of range.
template <Integer T, class Json>
std::optional<T> integerWithin(const Json& v, const Rule& rule) {
  const auto [lo, hi] = bounds<T>(rule);
  if (v.is_number_unsigned()) {
    const uint64_t n = v.template get<uint64_t>();
    if (n > hi || (lo > 0 && n < uint64_t(lo))) return std::nullopt;
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    const int64_t n = v.template get<int64_t>();
    if (n < lo || (n >= 0 && uint64_t(n) > hi)) return std::nullopt;
    return static_cast<T>(n);
  }
  return std::nullopt;
}

// ---- Writing -----------------------------------------------------------------------------

template <class Json = nlohmann::ordered_json, Tabled R>
Json write(const R& record);

template <class Json, class T>
Json writeValue(const T& v) {
  if constexpr (Tabled<T>) {
    return write<Json>(v);
  } else if constexpr (Optional<T>) {
    return v ? writeValue<Json>(*v) : Json(nullptr);
  } else if constexpr (List<T>) {
    Json out = Json::array();
    for (const auto& e : v)
      out.push_back(writeValue<Json>(e));
    return out;
  } else if constexpr (Map<T>) {
    Json out = Json::object();
    for (const auto& [k, e] : v)
      out[k] = writeValue<Json>(e);
    return out;
  } else {
    return Json(v);
  }
}

// The record as a JSON object, its keys in table order.
template <class Json, Tabled R>
Json write(const R& record) {
  Json out = Json::object();
  forEachRow<R>([&](const auto& row) {
    const auto& v = record.*(row.member);
    if (row.rule.omitEmpty && isEmpty(v)) return;
    out[std::string(row.key)] =
        row.rule.nullWhenEmpty && isEmpty(v) ? Json(nullptr) : writeValue<Json>(v);
  });
  return out;
}

// ---- Reading -----------------------------------------------------------------------------
//
// A dialect D is a class with:
//   using Path = ...;                         where a value stands, for messages
//   Path at(const Path& record, std::string_view key);
//   template <class E> Path element(const Path& record, std::string_view key, std::size_t i);
//       where element i of the list under `key` stands (E: the element's type)
//   Status object(const Json& v, const Path& where);   refuses what is not a record
//   Status unknown(std::string_view key, const Path& where);   a key no row names: refused or
//       passed over ({}); a dialect that also has `template <Tabled R> Status unknownIn(key,
//       where)` is asked that instead, for the record R whose keys it may name
//   bool fileOrder;                           true: values are read in the order the text
//       gives them (and keys matched with `matches`); false: in table order (through `find`)
//   bool matches(std::string_view key, std::string_view rowKey);
//   const Json* find(const Json& object, std::string_view key);   nullptr: absent (or null)
//   Status missing(const Path& where);        a required value is absent
//   Status text(const Json& v, const Path& where, const Rule&, std::string& out);
//   Status flag(const Json& v, const Path& where, bool& out);
//   template <Integer T> Status integer(const Json& v, const Path& where, const Rule&, T& out);
//   template <class E> Status list(const Json& v, const Path& where);   refuses what is not a
//       list of E
// A null value reads as absent everywhere.

template <class D, class Json, Tabled R>
Status read(D& d, const Json& v, const typename D::Path& where, R& out);

template <class D, class Json, class T>
Status readValue(D& d, const Json& v, const typename D::Path& where, std::string_view key,
                 const typename D::Path& parent, const Rule& rule, T& out) {
  if (v.is_null()) {
    if constexpr (List<T>) out.clear();
    return {};
  }
  if constexpr (Tabled<T>) {
    return read(d, v, where, out);
  } else if constexpr (Optional<T>) {
    typename T::value_type inner{};
    if (auto st = readValue(d, v, where, key, parent, rule, inner); !st) return st;
    out = std::move(inner);
    return {};
  } else if constexpr (List<T>) {
    using E = typename T::value_type;
    if (auto st = d.template list<E>(v, where); !st) return st;
    out.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      E e{};
      const auto at = d.template element<E>(parent, key, i);
      if (auto st = readValue(d, v[i], at, key, parent, rule, e); !st) return st;
      out.push_back(std::move(e));
    }
    return {};
  } else if constexpr (RawJson<T>) {
    out = T(v);
    return {};
  } else if constexpr (std::same_as<T, std::string>) {
    return d.text(v, where, rule, out);
  } else if constexpr (std::same_as<T, bool>) {
    return d.flag(v, where, out);
  } else {
    static_assert(Integer<T>, "a field of a kind the readers do not know");
    return d.template integer<T>(v, where, rule, out);
  }
}

template <class D, class Json, class Row, class R>
Status readRow(D& d, const Json& v, const typename D::Path& where, const Row& row, R& out) {
  return readValue(d, v, d.at(where, row.key), row.key, where, row.rule, out.*(row.member));
}

template <Tabled R, class D, class Path>
Status unknownKey(D& d, std::string_view key, const Path& where) {
  if constexpr (requires { d.template unknownIn<R>(key, where); }) {
    return d.template unknownIn<R>(key, where);
  } else {
    return d.unknown(key, where);
  }
}

// Fills `out` from the object `v` as dialect `d` reads it.
template <class D, class Json, Tabled R>
Status read(D& d, const Json& v, const typename D::Path& where, R& out) {
  if (auto st = d.object(v, where); !st) return st;
  if (!v.is_object()) return {};
  if constexpr (D::fileOrder) {
    for (const auto& [key, value] : v.items()) {
      bool known = false;
      Status st;
      forEachRow<R>([&](const auto& row) {
        if (known || !d.matches(key, row.key)) return;
        known = true;
        st = readRow(d, value, where, row, out);
      });
      if (!known) st = unknownKey<R>(d, key, where);
      if (!st) return st;
    }
    return eachRowUntilFailure<R>([&](const auto& row) -> Status {
      if (!row.rule.required) return {};
      for (const auto& [key, value] : v.items()) {
        if (d.matches(key, row.key) && !value.is_null()) return {};
      }
      return d.missing(d.at(where, row.key));
    });
  } else {
    static constexpr auto keys = keysOf<R>();
    for (const auto& [key, value] : v.items()) {
      bool known = false;
      for (std::string_view k : keys)
        known = known || k == key;
      if (!known) {
        if (auto st = unknownKey<R>(d, key, where); !st) return st;
      }
    }
    return eachRowUntilFailure<R>([&](const auto& row) -> Status {
      const Json* value = d.find(v, row.key);
      if (value == nullptr) {
        if (row.rule.required) return d.missing(d.at(where, row.key));
        return {};
      }
      return readRow(d, *value, where, row, out);
    });
  }
}

// ---- Describing -------------------------------------------------------------------------

// A JSON Schema (draft 2020-12) of the record: each row's type, range, accepted texts and
// description, the required keys, and no other keys. Nested records are written in place.
template <Tabled R>
nlohmann::ordered_json schemaOf();

namespace detail {

// "EXW" → "[Ee][Xx][Ww]": JSON Schema's patterns have no flag for letter case.
inline std::string anyCasePattern(std::span<const std::string_view> values) {
  std::string out = "^(?:";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += '|';
    for (char c : values[i]) {
      const char lower = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
      const char upper = c >= 'a' && c <= 'z' ? char(c - 32) : c;
      if (lower == upper) {
        out += c;
      } else {
        out += '[';
        out += upper;
        out += lower;
        out += ']';
      }
    }
  }
  return out + ")$";
}

template <class T>
nlohmann::ordered_json schemaOfValue(const Rule& rule) {
  using nlohmann::ordered_json;
  ordered_json out = ordered_json::object();
  if constexpr (Tabled<T>) {
    out = schemaOf<T>();
  } else if constexpr (Optional<T>) {
    out = schemaOfValue<typename T::value_type>(rule);
  } else if constexpr (List<T>) {
    using E = typename T::value_type;
    Rule element{};
    if constexpr (std::same_as<E, std::string>) element.maxLength = rule.maxLength;
    out["type"] = "array";
    out["items"] = schemaOfValue<E>(element);
  } else if constexpr (std::same_as<T, std::string>) {
    out["type"] = "string";
    if (rule.maxLength > 0) out["maxLength"] = rule.maxLength;
    if (rule.nonEmpty) out["pattern"] = "\\S";
    if (!rule.oneOf.empty() && rule.anyCase) {
      // A blank value takes the default.
      out["pattern"] = anyCasePattern(rule.oneOf) + (rule.required ? "" : "|^\\s*$");
    } else if (!rule.oneOf.empty()) {
      ordered_json values = ordered_json::array();
      for (std::string_view v : rule.oneOf)
        values.push_back(v);
      if (!rule.required) values.push_back("");
      out["enum"] = std::move(values);
    }
  } else if constexpr (std::same_as<T, bool>) {
    out["type"] = "boolean";
  } else if constexpr (RawJson<T>) {
    // Any JSON value.
  } else if constexpr (Integer<T>) {
    out["type"] = "integer";
    const auto [lo, hi] = bounds<T>(rule);
    if (lo != std::numeric_limits<int64_t>::min()) out["minimum"] = lo;
    if (hi != uint64_t(std::numeric_limits<int64_t>::max())) out["maximum"] = hi;
  } else {
    out["type"] = "number";
  }
  return out;
}

}  // namespace detail

template <Tabled R>
nlohmann::ordered_json schemaOf() {
  using nlohmann::ordered_json;
  ordered_json properties = ordered_json::object();
  ordered_json required = ordered_json::array();
  forEachRow<R>([&](const auto& row) {
    using M = typename std::remove_cvref_t<decltype(row)>::Member;
    ordered_json p = detail::schemaOfValue<M>(row.rule);
    if (List<M> && row.rule.required) p["minItems"] = 1;
    if (!row.rule.description.empty()) {
      // The description goes first, where an editor's hover shows it.
      ordered_json described = {{"description", row.rule.description}};
      described.update(p);
      p = std::move(described);
    }
    properties[std::string(row.key)] = std::move(p);
    if (row.rule.required) required.push_back(row.key);
  });
  ordered_json out = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) out["required"] = std::move(required);
  out["additionalProperties"] = false;
  return out;
}

}  // namespace nolt::fields
