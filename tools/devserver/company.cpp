// "/v1/company..." (read by every signed-in user to price and print) and "/v1/admin/company..."
// (the record, its colours and its logo; changed by admins only).

#include <utility>

#include "api/records.h"
#include "core/companyrecords.h"
#include "routes.h"
#include "util/base64.h"
#include "vocab/labels.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

}  // namespace

// Copies the server's record into the type whose field names are the JSON keys. A field added to
// CompanyProfile reaches the endpoints only once it is copied here too. Whether there is a logo is
// not part of the record, so the caller has to ask the store and pass it in.
core::CompanyProfile wireProfile(const CompanyProfile& p, bool hasLogo) {
  core::CompanyProfile out;
  out.LegalName = p.legalName;
  out.Address = p.address;
  out.Phone = p.phone;
  out.Email = p.email;
  out.TaxID = p.taxId;
  out.Currency = p.currency;
  out.CanonicalUoM = p.canonicalUoM;
  out.ThemeQDeep = p.themeQDeep;
  out.ThemeQAccent = p.themeQAccent;
  out.ThemeQSoft = p.themeQSoft;
  out.ThemeQInk = p.themeQInk;
  out.ThemePDeep = p.themePDeep;
  out.ThemePAccent = p.themePAccent;
  out.ThemePSoft = p.themePSoft;
  out.ThemePInk = p.themePInk;
  out.HasLogo = hasLogo;
  return out;
}

// Stands outside the unnamed namespaces because company.h declares it for other sources to call.
json companyProfileJson(const CompanyProfile& p, bool hasLogo) {
  return fields::write<json>(wireProfile(p, hasLogo));
}

namespace {

Error invalid(std::string message) {
  return httpError(422, "invalid_input", std::move(message));
}

// The record and the logo flag come from two calls that each take the store's lock, so a logo set
// or removed between them can show up beside the earlier record.
Result<Reply> getProfile(State& state, const httplib::Request&, const Account*) {
  auto profile = state.company->profile();
  if (!profile) return failure(profile.error());
  auto hasLogo = state.company->hasLogo();
  if (!hasLogo) return failure(hasLogo.error());
  return ok(companyProfileJson(*profile, *hasLogo));
}

// Serves both PUT and PATCH. As update leaves absent keys alone, a PUT holding only "Phone"
// changes just the phone and doesn't clear the rest. The answer is the whole record after the
// change.
Result<Reply> updateProfile(State& state, const httplib::Request& req, const Account*) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto profile = state.company->update(*body);
  if (!profile) return failure(profile.error());
  auto hasLogo = state.company->hasLogo();
  if (!hasLogo) return failure(hasLogo.error());
  return ok(companyProfileJson(*profile, *hasLogo));
}

Result<Reply> getUnits(State& state, const httplib::Request&, const Account*) {
  auto units = state.company->units();
  if (!units) return failure(units.error());
  json rows = json::array();
  for (const CompanyUnit& u : *units) {
    rows.push_back({{"value", u.value}, {"label", u.label}});
  }
  return ok({{"units", rows}});
}

// Every declared label with its default; "value" holds the company's override, or is empty
// where the default prints.
Result<Reply> getLabels(State& state, const httplib::Request&, const Account*) {
  auto stored = state.company->labelOverrides();
  if (!stored) return failure(stored.error());
  // Moved into a local map that can be modified, because the overrides[d.Key] lookup below inserts
  // an empty string for a key without an override. That empty string is what marks the default as
  // the one in use.
  std::map<std::string, std::string> overrides = std::move(*stored);
  json rows = json::array();
  // The declarations decide the rows and their order, so an override stored under a key that is
  // not declared is not listed.
  for (const vocab::labels::LabelDefault& d : vocab::labels::Declarations()) {
    rows.push_back({{"key", d.Key},
                    {"value", overrides[d.Key]},
                    {"default", d.Default},
                    {"maxLength", d.MaxLen},
                    {"terms", d.Terms}});
  }
  return ok({{"labels", rows}});
}

// Any signed-in user may read the logo: pricing and printing a quotation fetch it for the
// letterhead.
Result<Reply> getLogo(State& state, const httplib::Request&, const Account*) {
  auto stored = state.company->logo();
  if (!stored) return failure(stored.error());
  // Two levels are told apart: a failed Result is a store error, answered above, while an empty
  // optional means the company has no logo.
  std::optional<Logo> logo = std::move(*stored);
  // A missing logo is answered as a success with a default CompanyLogo, not as a 404, so callers
  // need no error path for it.
  if (!logo) return ok(fields::write<json>(api::CompanyLogo{}));
  // Base64 turns every 3 bytes into 4 characters, so a logo of the full 524,288 bytes is sent as
  // about 699,000 characters.
  return ok(fields::write<json>(
      api::CompanyLogo{base64Std(std::span<const uint8_t>(logo->bytes)), logo->mime}));
}

Result<Reply> putLogo(State& state, const httplib::Request& req, const Account*) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  using fields::keyOf;
  // The keys are taken from CompanyLogo's members, the same struct getLogo answers with, so
  // renaming a key there changes the upload as well.
  auto encoded = stringField(*body, keyOf(&api::CompanyLogo::LogoBase64));
  if (!encoded) return failure(encoded.error());
  auto mime = stringField(*body, keyOf(&api::CompanyLogo::LogoMime));
  if (!mime) return failure(mime.error());
  // Only the encoding is checked here. setLogo applies the size limit to the decoded bytes, not to
  // the longer base64 text, and checks the media type.
  std::optional<std::vector<uint8_t>> bytes = base64StdDecode(*encoded);
  if (!bytes) return failure(invalid("logoBase64 is not valid base64"));
  if (auto st = state.company->setLogo(std::move(*bytes), *mime); !st) return failure(st.error());
  return ok({{"hasLogo", true}});
}

Result<Reply> deleteLogo(State& state, const httplib::Request&, const Account*) {
  if (auto st = state.company->clearLogo(); !st) return failure(st.error());
  return noContent();
}

// The record and the logo are read under "/v1/admin/company" too, by any signed-in user.
constexpr Route kRoutes[] = {
    {Method::Get, "/v1/company", Access::SignedIn, getProfile},
    {Method::Get, "/v1/company/units", Access::SignedIn, getUnits},
    {Method::Get, "/v1/company/labels", Access::SignedIn, getLabels},
    {Method::Get, "/v1/admin/company", Access::SignedIn, getProfile},
    {Method::Put, "/v1/admin/company", Access::Admin, updateProfile},
    {Method::Patch, "/v1/admin/company", Access::Admin, updateProfile},
    {Method::Get, "/v1/admin/company/logo", Access::SignedIn, getLogo},
    {Method::Put, "/v1/admin/company/logo", Access::Admin, putLogo},
    {Method::Delete, "/v1/admin/company/logo", Access::Admin, deleteLogo},
};

}  // namespace

// A view of the static kRoutes table; nothing is copied, and it stays valid while the program
// runs.
std::span<const Route> companyRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
