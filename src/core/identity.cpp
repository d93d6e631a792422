/*
 * Finds out whose letterhead, units, labels and customers a quotation uses. When a store is set,
 * it alone answers; otherwise the data comes from the server through getJson() and the record
 * decoders, and is kept in the quotation for later calls. Company details that cannot be loaded
 * from the server give way to a built-in identity, whereas an unknown customer is always an error.
 * completeIdentity() fills the gaps of a loaded identity before it is used.
 */
#include "core/identity.h"

#include <nlohmann/json.hpp>

#include "core/apiconfig.h"
#include "core/companyrecords.h"
#include "core/quotation.h"
#include "util/hint.h"
#include "util/text.h"

#ifndef NOLT_LETTERHEAD_NAME
#error "NOLT_LETTERHEAD_NAME must be defined by the build"
#endif
#ifndef NOLT_LETTERHEAD_ADDRESS
#error "NOLT_LETTERHEAD_ADDRESS must be defined by the build"
#endif

namespace nolt::core {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kDefaultCanonicalUoM = "Lot";

// The server's answer to GET `path` as JSON.
Result<ordered_json> getJson(std::string_view path) {
  auto client = api();
  if (!client) return failure(client.error());
  ordered_json answer;
  if (auto st = (*client)->Get(path, &answer); !st) return failure(st.error());
  return answer;
}

// Returns a pointer into `directory`, valid only until that vector changes; ListCustomers()
// replaces the one kept in the quotation.
const ManagedClient* findClient(const std::vector<ManagedClient>& directory, uint8_t code) {
  for (const ManagedClient& c : directory) {
    if (c.Code == code) return &c;
  }
  return nullptr;
}

// One entry that cannot be decoded fails the whole list. When a value occurs twice, the later
// label replaces the earlier one.
Result<std::map<std::string, std::string>> fetchUnits() {
  auto answer = getJson("/v1/company/units");
  if (!answer) return failure(answer.error());
  auto list = listMember(*answer, "units");
  if (!list) return failure(list.error());
  std::map<std::string, std::string> units;
  for (const ordered_json& entry : *list) {
    auto unit = decodeCompanyUnit(entry);
    if (!unit) return failure(unit.error());
    units[unit->Value] = unit->Label;
  }
  return units;
}

// Collects the company's texts by label key, the last one winning for a repeated key, and leaves
// it to ResolveOverrides() to turn them into a full set of labels.
Result<vocab::labels::DocumentLabels> fetchLabels() {
  auto answer = getJson("/v1/company/labels");
  if (!answer) return failure(answer.error());
  auto list = listMember(*answer, "labels");
  if (!list) return failure(list.error());
  std::map<std::string, std::string> overrides;
  for (const ordered_json& entry : *list) {
    auto label = decodeCompanyLabel(entry);
    if (!label) return failure(label.error());
    overrides[label->Key] = label->Value;
  }
  return vocab::labels::ResolveOverrides(overrides);
}

}  // namespace

std::string builtinLegalName() {
  return NOLT_LETTERHEAD_NAME;
}

std::string builtinAddress() {
  return NOLT_LETTERHEAD_ADDRESS;
}

// Each unit is mapped to itself, so its label is the same text as its value.
std::map<std::string, std::string> defaultUnitsMap() {
  std::map<std::string, std::string> units;
  for (const char* u : {"Lot", "Pc", "EA", "LS", "set", "meter", "m2", "m3", "Hour", "Day", "Week",
                        "Month", "Year", "Quarter"}) {
    units[u] = u;
  }
  return units;
}

CompanyIdentity DefaultCompanyIdentity() {
  CompanyIdentity id;
  id.Name = builtinLegalName();
  id.Address = builtinAddress();
  id.CanonicalUoM = std::string(kDefaultCanonicalUoM);
  id.Units = defaultUnitsMap();
  return id;
}

// Fills in units, canonical unit and labels only. A missing name or address is left as it is, so a
// caller that needs one must supply it.
CompanyIdentity completeIdentity(CompanyIdentity identity) {
  if (identity.Units.empty()) identity.Units = defaultUnitsMap();
  if (identity.CanonicalUoM.empty()) identity.CanonicalUoM = std::string(kDefaultCanonicalUoM);
  identity.Labels = identity.Labels.WithDefaults();
  return identity;
}

// Takes over just the ThemeQ colours and the fields a letterhead needs; the profile's ThemeP
// colours, phone, email and tax ID are not carried along.
CompanyIdentity identityFromProfile(const CompanyProfile& profile,
                                    std::map<std::string, std::string> units,
                                    vocab::labels::DocumentLabels labels) {
  CompanyIdentity id;
  id.Name = profile.LegalName;
  id.Address = profile.Address;
  id.Currency = profile.Currency;
  id.CanonicalUoM = profile.CanonicalUoM;
  id.Units = std::move(units);
  id.ThemeQDeep = profile.ThemeQDeep;
  id.ThemeQAccent = profile.ThemeQAccent;
  id.ThemeQSoft = profile.ThemeQSoft;
  id.ThemeQInk = profile.ThemeQInk;
  id.Labels = std::move(labels);
  return id;
}

Result<std::vector<ManagedClient>> Quotation::ListCustomers() {
  if (auto st = requireUser(); !st) return failure(st.error());
  auto answer = getJson("/v1/clients");
  if (!answer) return failure(answer.error());
  auto list = listMember(*answer, "clients");
  if (!list) return failure(list.error());
  std::vector<ManagedClient> clients;
  clients.reserve(list->size());
  for (const ordered_json& entry : *list) {
    auto client = decodeManagedClient(entry);
    if (!client) return failure(client.error());
    clients.push_back(std::move(*client));
  }
  // Replaced only after every entry has been decoded, so a failed call keeps the directory from
  // the last good one. The caller gets its own copy.
  customerDirectory_ = clients;
  return clients;
}

namespace {

// Users know clients by the code the admin gave them; the list shows every code.
Error unknownCustomer(const Error& err) {
  return withHint(err, "\"customerCode\" is a client code; run 'nolt clients list' for the codes");
}

}  // namespace

// With a store, the code is looked up there and the server is never asked. Without one, the cached
// directory is tried first, and only a miss fetches the list again, so a client added since the
// last fetch is still found.
Result<CustomerRecord> Quotation::resolveCustomer(uint8_t code) {
  if (store_) {
    auto record = store_->GetCustomerByCode(code);
    if (!record) return failure(unknownCustomer(errorf("invalid customer ID: {}", code)));
    return *record;
  }
  if (const ManagedClient* c = findClient(customerDirectory_, code)) {
    return CustomerRecord{c->Name, c->PrimaryAddress};
  }
  if (!ListCustomers()) {
    return failure(unknownCustomer(
        errorf("invalid customer ID: {} (refresh the client list and try again)", code)));
  }
  // The search has to be repeated because ListCustomers() has just replaced the directory. A code
  // still missing from the fresh list is unknown for good.
  if (const ManagedClient* c = findClient(customerDirectory_, code)) {
    return CustomerRecord{c->Name, c->PrimaryAddress};
  }
  return failure(unknownCustomer(errorf("invalid customer ID: {}", code)));
}

// Loads profile, units and labels in turn and sets companyIdentity_ only once the profile and
// units have both been read, so a failure in either keeps the previous identity.
Status Quotation::RefreshCompanyIdentity() {
  if (auto st = requireUser(); !st) return st;
  if (auto client = api(); !client) return failure(client.error());

  auto answer = getJson("/v1/company");
  if (!answer) return failure(answer.error());
  auto profile = decodeCompanyProfile(*answer);
  if (!profile) return failure(profile.error());

  auto units = fetchUnits();
  if (!units) return failure(units.error());

  // Labels are decoration: a company whose labels cannot be read prints the defaults.
  auto labels = fetchLabels();
  companyIdentity_ = identityFromProfile(
      *profile, std::move(*units), labels ? std::move(*labels) : vocab::labels::DefaultLabels());

  // Without an uploaded logo, Data.LogoBase64 keeps what it held before, such as the built-in logo
  // set by readTemplate().
  if (!profile->HasLogo) return {};
  auto logo = getJson("/v1/admin/company/logo");
  if (!logo) return failure(logo.error());
  std::string logoBase64;
  // An answer of another shape, a missing key and an empty string all leave logoBase64 empty, so
  // the one check below covers them.
  if (logo->is_object()) {
    auto it = logo->find("logoBase64");
    if (it != logo->end() && it->is_string()) logoBase64 = it->get<std::string>();
  }
  if (logoBase64.empty()) return failure(Error("company has no uploaded logo"));
  Data.LogoBase64 = std::move(logoBase64);
  return {};
}

// The two sources treat failure differently: an error from the store is passed on to the caller,
// while a failed server refresh yields the default identity. The server is asked only while no
// identity is cached.
Result<CompanyIdentity> Quotation::resolveCompanyIdentity() {
  if (store_) {
    auto profile = store_->GetCompanyProfile();
    if (!profile) return failure(profile.error());
    auto units = store_->GetCompanyUnits();
    if (!units) return failure(units.error());
    auto labels = store_->GetCompanyLabels();
    if (!labels) return failure(labels.error());
    return completeIdentity(identityFromProfile(*profile, std::move(*units), std::move(*labels)));
  }
  // The built-in letterhead stands in for a company that cannot be loaded; the next
  // preparation tries the server again.
  if (!companyIdentity_) {
    if (!RefreshCompanyIdentity() || !companyIdentity_) return DefaultCompanyIdentity();
  }
  // Works on a completed copy, so the cached identity stays as the server gave it. A name of
  // nothing but spaces counts as missing and gets the built-in one.
  CompanyIdentity id = completeIdentity(*companyIdentity_);
  if (trimSpace(id.Name).empty()) id.Name = builtinLegalName();
  return id;
}

}  // namespace nolt::core
