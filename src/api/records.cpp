/*
 * Converts between parsed JSON and the record types. Readers and writers hold no key names
 * themselves: both go through the field tables beside the records, so a key is added or renamed
 * there once for both directions. listField handles answers that wrap their rows in an object.
 */
#include "api/records.h"

#include <fmt/format.h>

#include "api/answer.h"
#include "util/quote.h"

namespace nolt::api {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

}  // namespace

Result<ClientRecord> clientFrom(const json& v) {
  // The phrase goes into the error text, as in "a client is not an object".
  return readAnswer<ClientRecord>(v, "a client");
}
Result<CompanyProfile> companyFrom(const json& v) {
  return readAnswer<CompanyProfile>(v, "the company record");
}
Result<DraftSummary> draftFrom(const json& v) {
  return readAnswer<DraftSummary>(v, "a draft");
}
Result<User> userFrom(const json& v) {
  return readAnswer<User>(v, "an account");
}
Result<AccountRequestRow> requestFrom(const json& v) {
  return readAnswer<AccountRequestRow>(v, "a request");
}
Result<RestoreReport> restoreFrom(const json& v) {
  return readAnswer<RestoreReport>(v, "the restore answer");
}
Result<QuotationSummary> quotationFrom(const json& v) {
  return readAnswer<QuotationSummary>(v, "a quotation row");
}

ordered_json toJson(const ClientRecord& c) {
  return fields::write(c);
}
ordered_json toJson(const CompanyProfile& p) {
  return fields::write(p);
}
ordered_json toJson(const DraftSummary& d) {
  return fields::write(d);
}
ordered_json toJson(const User& u) {
  return fields::write(u);
}
ordered_json toJson(const AccountRequestRow& r) {
  return fields::write(r);
}
ordered_json toJson(const RestoreReport& r) {
  return fields::write(r);
}

Result<json> listField(const json& answer, const char* key, const char* what) {
  if (!answer.is_object()) {
    return failure(errorf("read server response: the {} answer is not an object", what));
  }
  auto it = answer.find(key);
  // A missing or null list reads as empty, so callers can loop without a separate test; only the
  // list itself is checked here, not its items.
  if (it == answer.end() || it->is_null()) return json::array();
  if (!it->is_array()) {
    return failure(errorf("read server response: {} is not a list", quote(key)));
  }
  return *it;
}

}  // namespace nolt::api
