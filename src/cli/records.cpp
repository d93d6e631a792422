/*
 * Turns JSON answers from the server into typed records, and records back into JSON. Each reading
 * function puts a `Fields` reader over one object, copies the keys it wants, and asks `done` once
 * at the end, so a record is returned only when no field had a wrong type. The `toJson` overloads
 * build ordered objects, so keys come out in the order they are assigned.
 */
#include "cli/records.h"

#include <fmt/format.h>

#include "util/quote.h"

namespace nolt::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Reads fields of one object, remembering the first that had the wrong type.
class Fields {
 public:
  Fields(const json& v, const char* what) : v_(v), what_(what) {}

  // A missing or null key reads as empty and is no error. A value of another type is noted through
  // `bad` and also reads as empty, so the caller can go on and leave the failure to `done`.
  std::string text(const char* key) {
    const json* f = find(key);
    if (f == nullptr) return {};
    if (!f->is_string()) return bad(key), std::string();
    return f->get<std::string>();
  }
  // A missing key gives 0 without being held against `lo` and `hi`. Only JSON integers are
  // accepted, so 3.0 is refused.
  int64_t integer(const char* key, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) {
    const json* f = find(key);
    if (f == nullptr) return 0;
    // The library keeps large non-negative numbers as unsigned, and 9223372036854775808 would turn
    // negative when read as int64_t, so it is refused before the range test.
    if (!f->is_number_integer() ||
        (f->is_number_unsigned() && f->get<uint64_t>() > uint64_t(INT64_MAX))) {
      return bad(key), 0;
    }
    const auto n = f->get<int64_t>();
    if (n < lo || n > hi) return bad(key), 0;
    return n;
  }
  // Keeps a missing or null key apart from a real 0. A wrong type yields 0 here, but `done` then
  // fails, so that 0 never reaches a finished record.
  std::optional<int64_t> optionalInteger(const char* key) {
    if (find(key) == nullptr) return std::nullopt;
    return integer(key);
  }
  bool boolean(const char* key) {
    const json* f = find(key);
    if (f == nullptr) return false;
    if (!f->is_boolean()) return bad(key), false;
    return f->get<bool>();
  }

  // The object test has to come first: on a non-object, `find` returns null for each key, so no
  // key is marked bad and the reads look like missing fields.
  Status done() const {
    if (!v_.is_object()) {
      return failure(errorf("read server response: {} is not an object", what_));
    }
    if (badKey_) {
      return failure(
          errorf("read server response: {} has an unexpected {}", what_, quote(badKey_)));
    }
    return {};
  }

 private:
  const json* find(const char* key) const {
    if (!v_.is_object()) return nullptr;
    auto it = v_.find(key);
    if (it == v_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  // Keeps the first bad key in the order of the reads, which need not be the order in the JSON.
  void bad(const char* key) {
    if (!badKey_) badKey_ = key;
  }

  // Borrowed, as are the strings behind the two pointers below, so they must outlive the reader.
  const json& v_;
  const char* what_;
  const char* badKey_ = nullptr;
};

}  // namespace

Result<ClientRecord> clientFrom(const json& v) {
  Fields f(v, "a client");
  ClientRecord c;
  c.ID = f.integer("id");
  // A code out of range fails the whole record instead of being cut down: 70000 gives an error
  // naming "code".
  c.Code = f.integer("code", 0, 65535);
  c.Name = f.text("name");
  c.PrimaryAddress = f.text("primaryAddress");
  c.QuotationCount = f.integer("quotationCount");
  if (auto st = f.done(); !st) return failure(st.error());
  return c;
}

Result<CompanyProfile> companyFrom(const json& v) {
  Fields f(v, "the company record");
  CompanyProfile p;
  p.LegalName = f.text("LegalName");
  p.Address = f.text("Address");
  p.Phone = f.text("Phone");
  p.Email = f.text("Email");
  p.TaxID = f.text("TaxID");
  p.Currency = f.text("Currency");
  p.HasLogo = f.boolean("HasLogo");
  p.ThemeQDeep = f.text("ThemeQDeep");
  p.ThemeQAccent = f.text("ThemeQAccent");
  p.ThemeQSoft = f.text("ThemeQSoft");
  p.ThemeQInk = f.text("ThemeQInk");
  p.ThemePDeep = f.text("ThemePDeep");
  p.ThemePAccent = f.text("ThemePAccent");
  p.ThemePSoft = f.text("ThemePSoft");
  p.ThemePInk = f.text("ThemePInk");
  if (auto st = f.done(); !st) return failure(st.error());
  return p;
}

Result<DraftSummary> draftFrom(const json& v) {
  Fields f(v, "a draft");
  DraftSummary d;
  d.ID = f.integer("id");
  d.Label = f.text("label");
  d.Subject = f.text("subject");
  d.CustomerName = f.text("customerName");
  // Stays empty for a draft without a customer id, and `toJson` writes that back as null.
  d.CustomerID = f.optionalInteger("customerId");
  d.ItemCount = f.integer("itemCount");
  d.UpdatedAt = f.text("updatedAt");
  if (auto st = f.done(); !st) return failure(st.error());
  return d;
}

Result<User> userFrom(const json& v) {
  Fields f(v, "an account");
  User u;
  u.ID = f.integer("id");
  u.Email = f.text("email");
  u.DisplayName = f.text("displayName");
  u.Role = f.text("role");
  u.IsActive = f.boolean("isActive");
  u.MustChangePassword = f.boolean("mustChangePassword");
  u.LastLoginAt = f.text("lastLoginAt");
  if (auto st = f.done(); !st) return failure(st.error());
  return u;
}

Result<AccountRequestRow> requestFrom(const json& v) {
  Fields f(v, "a request");
  AccountRequestRow r;
  r.ID = f.integer("id");
  r.UserID = f.integer("userId");
  r.Email = f.text("email");
  r.DisplayName = f.text("displayName");
  r.Status = f.text("status");
  r.ProposedEmail = f.text("proposedEmail");
  r.RequestedAt = f.text("requestedAt");
  if (auto st = f.done(); !st) return failure(st.error());
  return r;
}

Result<RestoreReport> restoreFrom(const json& v) {
  Fields f(v, "the restore answer");
  RestoreReport r;
  r.SafetySnapshot = f.text("safetySnapshot");
  r.RestoreWarnings = f.text("restoreWarnings");
  r.AuditWarning = f.text("auditWarning");
  // The lower bound of 0 makes a negative count fail the whole answer.
  r.Quotations = f.integer("quotations", 0);
  r.Revisions = f.integer("revisions", 0);
  if (auto st = f.done(); !st) return failure(st.error());
  return r;
}

ordered_json toJson(const RestoreReport& r) {
  ordered_json o;
  o["safetySnapshot"] = r.SafetySnapshot;
  o["quotations"] = r.Quotations;
  o["revisions"] = r.Revisions;
  o["restoreWarnings"] = r.RestoreWarnings;
  o["auditWarning"] = r.AuditWarning;
  return o;
}

ordered_json toJson(const AccountRequestRow& r) {
  ordered_json o;
  o["id"] = r.ID;
  o["userId"] = r.UserID;
  o["email"] = r.Email;
  o["displayName"] = r.DisplayName;
  o["status"] = r.Status;
  o["proposedEmail"] = r.ProposedEmail;
  o["requestedAt"] = r.RequestedAt;
  return o;
}

ordered_json toJson(const ClientRecord& c) {
  ordered_json o;
  o["id"] = c.ID;
  o["code"] = c.Code;
  o["name"] = c.Name;
  o["primaryAddress"] = c.PrimaryAddress;
  // Zero is left out; `clientFrom` reads a missing count as 0, so nothing is lost on the way back.
  if (c.QuotationCount != 0) o["quotationCount"] = c.QuotationCount;
  return o;
}

ordered_json toJson(const CompanyProfile& p) {
  ordered_json o;
  // Leaves the key out when the text is empty. LegalName, Address and HasLogo bypass it and are
  // written whatever their value.
  auto optional = [&o](const char* key, const std::string& value) {
    if (!value.empty()) o[key] = value;
  };
  o["LegalName"] = p.LegalName;
  o["Address"] = p.Address;
  optional("Phone", p.Phone);
  optional("Email", p.Email);
  optional("TaxID", p.TaxID);
  optional("Currency", p.Currency);
  o["HasLogo"] = p.HasLogo;
  optional("ThemeQDeep", p.ThemeQDeep);
  optional("ThemeQAccent", p.ThemeQAccent);
  optional("ThemeQSoft", p.ThemeQSoft);
  optional("ThemeQInk", p.ThemeQInk);
  optional("ThemePDeep", p.ThemePDeep);
  optional("ThemePAccent", p.ThemePAccent);
  optional("ThemePSoft", p.ThemePSoft);
  optional("ThemePInk", p.ThemePInk);
  return o;
}

ordered_json toJson(const DraftSummary& d) {
  ordered_json o;
  o["id"] = d.ID;
  o["label"] = d.Label;
  o["subject"] = d.Subject;
  o["customerName"] = d.CustomerName;
  // Both arms are wrapped because the conditional needs one common type, which an integer and
  // nullptr do not have.
  o["customerId"] = d.CustomerID ? ordered_json(*d.CustomerID) : ordered_json(nullptr);
  o["itemCount"] = d.ItemCount;
  o["updatedAt"] = d.UpdatedAt;
  return o;
}

ordered_json toJson(const User& u) {
  ordered_json o;
  o["id"] = u.ID;
  o["email"] = u.Email;
  o["displayName"] = u.DisplayName;
  o["role"] = u.Role;
  o["isActive"] = u.IsActive;
  o["mustChangePassword"] = u.MustChangePassword;
  o["lastLoginAt"] = u.LastLoginAt;
  return o;
}

// A missing or null list counts as an empty one, so callers can loop without a special case. The
// list is returned as a copy independent of `answer`, and its elements are not checked here.
Result<json> listField(const json& answer, const char* key, const char* what) {
  if (!answer.is_object()) {
    return failure(errorf("read server response: the {} answer is not an object", what));
  }
  auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return json::array();
  if (!it->is_array()) {
    return failure(errorf("read server response: {} is not a list", quote(key)));
  }
  return *it;
}

// Goes through `Fields` for a single key, so a missing or null field gives empty text, while a
// wrong type or an answer that is not an object fails.
Result<std::string> textField(const json& answer, const char* key, const char* what) {
  Fields f(answer, what);
  std::string text = f.text(key);
  if (auto st = f.done(); !st) return failure(st.error());
  return text;
}

}  // namespace nolt::cli
