/*
 * Turns JSON objects from the server's answers into typed records and pulls lists out of them.
 * Each decoder starts from a default record, wraps the object in a FieldReader and runs a chain of
 * reads that write straight into the record. The chain stops at the first failed read, and the
 * half-filled record is then dropped in favour of the error. The object check has to come first in
 * a chain, because the field reads do not test what they search.
 */
#include "core/records.h"

#include <limits>

#include "util/quote.h"
#include "util/text.h"

namespace nolt::core {
namespace {

using nlohmann::ordered_json;

// Reads the fields of one JSON object into a record. The last key that names a field wins,
// whatever its letter case.
class FieldReader {
 public:
  // Keeps a reference and a view, so the JSON value and the record name must outlive the reader.
  // The decoders pass their own argument and a string literal.
  FieldReader(const ordered_json& j, std::string_view record) : j_(j), record_(record) {}

  // Without this check an array or a number would match no field name and decode to an all-default
  // record without an error.
  Status object() const {
    if (j_.is_object()) return {};
    return failure(errorf("read server response: {}: expected an object", record_));
  }

  // Like the other typed reads, leaves `out` untouched when the key is absent or null, so the
  // record's default stands.
  Status text(std::string_view name, std::string& out) const {
    const ordered_json* v = find(name);
    if (v == nullptr || v->is_null()) return {};
    if (!v->is_string()) return wrongType(name, "a string");
    out = v->get<std::string>();
    return {};
  }

  Status flag(std::string_view name, bool& out) const {
    const ordered_json* v = find(name);
    if (v == nullptr || v->is_null()) return {};
    if (!v->is_boolean()) return wrongType(name, "true or false");
    out = v->get<bool>();
    return {};
  }

  // A number with a fraction part, even 3.0, is refused like one that does not fit Int: for a
  // uint8_t field 255 is stored and 256 is an error.
  template <class Int>
  Status integer(std::string_view name, Int& out) const {
    const ordered_json* v = find(name);
    if (v == nullptr || v->is_null()) return {};
    // is_number_integer() is also true for unsigned values, so this case comes first: a value
    // above INT64_MAX does not fit the int64_t read below.
    if (v->is_number_unsigned()) {
      const uint64_t n = v->get<uint64_t>();
      if (n <= static_cast<uint64_t>(std::numeric_limits<Int>::max())) {
        out = static_cast<Int>(n);
        return {};
      }
    } else if (v->is_number_integer()) {
      const int64_t n = v->get<int64_t>();
      if (n >= std::numeric_limits<Int>::min() && n <= std::numeric_limits<Int>::max()) {
        out = static_cast<Int>(n);
        return {};
      }
    }
    return wrongType(name, "an integer in range");
  }

 private:
  // Walks the whole object instead of stopping at the first match, which is what lets the last key
  // win. With "Name": "A" followed by "name": null the null is found, and the field keeps its
  // default.
  const ordered_json* find(std::string_view name) const {
    const ordered_json* found = nullptr;
    const std::string folded = toLower(name);
    for (const auto& [key, value] : j_.items()) {
      if (toLower(key) == folded) found = &value;
    }
    return found;
  }

  Status wrongType(std::string_view name, std::string_view want) const {
    return failure(
        errorf("read server response: {}: field {}: expected {}", record_, quote(name), want));
  }

  const ordered_json& j_;
  std::string_view record_;
};

// Runs every read in turn and stops at the first failure.
template <class... Reads>
Status all(Reads&&... reads) {
  // Starts as success. Once it holds a failure the fold's condition skips the remaining calls, and
  // the comma operator keeps the reads in argument order.
  Status st;
  ((st ? (st = reads(), 0) : 0), ...);
  return st;
}

}  // namespace

Result<CompanyProfile> decodeCompanyProfile(const ordered_json& j) {
  FieldReader r(j, "company profile");
  CompanyProfile p;
  auto st = all([&] { return r.object(); }, [&] { return r.text("ThemeQDeep", p.ThemeQDeep); },
                [&] { return r.text("ThemePSoft", p.ThemePSoft); },
                [&] { return r.text("Phone", p.Phone); }, [&] { return r.text("Email", p.Email); },
                [&] { return r.text("TaxID", p.TaxID); },
                [&] { return r.text("ThemePInk", p.ThemePInk); },
                [&] { return r.text("ThemeQSoft", p.ThemeQSoft); },
                [&] { return r.text("LegalName", p.LegalName); },
                [&] { return r.text("Address", p.Address); },
                [&] { return r.text("ThemeQInk", p.ThemeQInk); },
                [&] { return r.text("ThemePDeep", p.ThemePDeep); },
                [&] { return r.text("ThemePAccent", p.ThemePAccent); },
                [&] { return r.text("ThemeQAccent", p.ThemeQAccent); },
                [&] { return r.text("Currency", p.Currency); },
                [&] { return r.text("CanonicalUoM", p.CanonicalUoM); },
                [&] { return r.flag("HasLogo", p.HasLogo); });
  if (!st) return failure(st.error());
  return p;
}

Result<CompanyUnit> decodeCompanyUnit(const ordered_json& j) {
  FieldReader r(j, "company unit");
  CompanyUnit u;
  auto st = all([&] { return r.object(); }, [&] { return r.text("Value", u.Value); },
                [&] { return r.text("Label", u.Label); });
  if (!st) return failure(st.error());
  return u;
}

Result<CompanyLabelEntry> decodeCompanyLabel(const ordered_json& j) {
  FieldReader r(j, "company label");
  CompanyLabelEntry e;
  auto st =
      all([&] { return r.object(); }, [&] { return r.text("Key", e.Key); },
          [&] { return r.text("Value", e.Value); }, [&] { return r.text("Default", e.Default); },
          [&] { return r.integer("MaxLength", e.MaxLength); },
          [&] { return r.flag("Terms", e.Terms); });
  if (!st) return failure(st.error());
  return e;
}

Result<ManagedClient> decodeManagedClient(const ordered_json& j) {
  FieldReader r(j, "client");
  ManagedClient c;
  auto st = all([&] { return r.object(); }, [&] { return r.text("Name", c.Name); },
                [&] { return r.text("PrimaryAddress", c.PrimaryAddress); },
                [&] { return r.integer("ID", c.ID); },
                [&] { return r.integer("QuotationCount", c.QuotationCount); },
                [&] { return r.integer("Code", c.Code); });
  if (!st) return failure(st.error());
  return c;
}

Result<ordered_json> listMember(const ordered_json& answer, std::string_view key) {
  if (!answer.is_object()) {
    return failure(errorf("read server response: expected an object with {}", quote(key)));
  }
  // This lookup is case-sensitive, unlike the field reads of FieldReader.
  auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return ordered_json::array();
  if (!it->is_array()) {
    return failure(errorf("read server response: {}: expected a list", quote(key)));
  }
  // The list is copied out, so the result does not depend on the answer staying alive.
  return *it;
}

}  // namespace nolt::core
