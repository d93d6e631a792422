/*
 * Turns the server's JSON into typed records. Each decode function passes a record name to
 * readRecord(), which runs fields::read over the record's Table rows with RecordDialect as the
 * policy for finding keys, checking types and wording errors. listMember() takes the list out of
 * an answer object, so that a caller can decode its entries one by one.
 */
#include "core/companyrecords.h"

#include <limits>

#include "util/quote.h"
#include "util/text.h"

namespace nolt::core {
namespace {

using nlohmann::ordered_json;

// The server's records as this package reads them: keys in any letter case (the last one that
// names a field wins), absent and null fields left at zero, unknown keys passed over.
struct RecordDialect {
  // Where reading stands, kept for error messages. Both parts are views, so the texts behind them
  // must outlive the read.
  struct Path {
    std::string_view record;
    std::string_view key;
  };
  static constexpr bool fileOrder = false;

  // Replaces the key instead of appending to it, so a message names the record and one field, not
  // a nested path.
  static Path at(Path p, std::string_view key) { return {p.record, key}; }
  template <class E>
  static Path element(Path p, std::string_view key, std::size_t) {
    // The element's index is dropped: an error inside a list names the list's field only.
    return {p.record, key};
  }
  static Status object(const ordered_json& v, Path p) {
    if (v.is_object()) return {};
    return failure(errorf("read server response: {}: expected an object", p.record));
  }
  static Status unknown(std::string_view, Path) { return {}; }
  static bool matches(std::string_view key, std::string_view rowKey) {
    return toLower(key) == toLower(rowKey);
  }
  static const ordered_json* find(const ordered_json& v, std::string_view key) {
    // The loop runs on after a match so that the last spelling wins, and null is tested only
    // afterwards. With {"Name":"A","name":null} the null is found last and the field counts as
    // absent.
    const ordered_json* found = nullptr;
    for (const auto& [k, value] : v.items()) {
      if (matches(k, key)) found = &value;
    }
    return found == nullptr || found->is_null() ? nullptr : found;
  }
  static Status missing(Path p) { return wrongType(p, "a value"); }
  static Status text(const ordered_json& v, Path p, const fields::Rule&, std::string& out) {
    if (!v.is_string()) return wrongType(p, "a string");
    out = v.get<std::string>();
    return {};
  }
  static Status flag(const ordered_json& v, Path p, bool& out) {
    if (!v.is_boolean()) return wrongType(p, "true or false");
    out = v.get<bool>();
    return {};
  }
  template <fields::Integer T>
  static Status integer(const ordered_json& v, Path p, const fields::Rule& rule, T& out) {
    // A wrong type and a number outside the rule or T both end in the same error, and `out` is
    // written only on success.
    auto n = fields::integerWithin<T>(v, rule);
    if (!n) return wrongType(p, "an integer in range");
    out = *n;
    return {};
  }
  template <class E>
  static Status list(const ordered_json& v, Path p) {
    return v.is_array() ? Status() : wrongType(p, "a list");
  }
  static Status wrongType(Path p, std::string_view want) {
    return failure(
        errorf("read server response: {}: field {}: expected {}", p.record, quote(p.key), want));
  }
};

// The record is filled in place but returned only when the whole read succeeds, so callers never
// see one that is half read.
template <class R>
Result<R> readRecord(const ordered_json& j, std::string_view record) {
  RecordDialect dialect;
  R out;
  if (auto st = fields::read(dialect, j, RecordDialect::Path{record, {}}, out); !st) {
    return failure(st.error());
  }
  return out;
}

}  // namespace

Result<CompanyProfile> decodeCompanyProfile(const ordered_json& j) {
  return readRecord<CompanyProfile>(j, "company profile");
}

Result<CompanyUnit> decodeCompanyUnit(const ordered_json& j) {
  return readRecord<CompanyUnit>(j, "company unit");
}

Result<CompanyLabelEntry> decodeCompanyLabel(const ordered_json& j) {
  return readRecord<CompanyLabelEntry>(j, "company label");
}

Result<ManagedClient> decodeManagedClient(const ordered_json& j) {
  return readRecord<ManagedClient>(j, "client");
}

// The key must match exactly here, unlike the field names inside a record. The list is returned as
// a copy, so it stays usable after `answer` is gone.
Result<ordered_json> listMember(const ordered_json& answer, std::string_view key) {
  if (!answer.is_object()) {
    return failure(errorf("read server response: expected an object with {}", quote(key)));
  }
  auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return ordered_json::array();
  if (!it->is_array()) {
    return failure(errorf("read server response: {}: expected a list", quote(key)));
  }
  return *it;
}

}  // namespace nolt::core
