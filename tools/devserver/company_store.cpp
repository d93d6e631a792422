/*
 * Wraps the virtual load and store functions in the lock and the checks that hold for any kind of
 * storage. Each public method except hasLogo takes the mutex itself and then calls the private
 * functions. The mutex is not recursive, so a method that holds it must call loadProfile or
 * loadUnits, never profile or units. update keeps it from reading to writing, so two changes at
 * once cannot overwrite each other's fields.
 */
#include "company_store.h"

#include <algorithm>
#include <array>
#include <utility>

#include "reply.h"
#include "util/text.h"
#include "vocab/currency.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

// Compared exactly, so "image/PNG" or a type with parameters is refused.
constexpr std::array<std::string_view, 4> kLogoTypes = {"image/png", "image/jpeg", "image/svg+xml",
                                                        "image/webp"};

// Accepts "#244f39" and "#244F39", but neither the short form "#fff" nor "244f39".
bool hexColour(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (char c : s.substr(1)) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

Error invalid(std::string message) {
  return httpError(422, "invalid_input", std::move(message));
}

}  // namespace

Result<CompanyProfile> CompanyStore::profile() const {
  std::lock_guard lock(mu_);
  return loadProfile();
}

Result<bool> CompanyStore::hasLogo() const {
  // logo takes the lock, so taking it here as well would deadlock.
  auto l = logo();
  if (!l) return failure(l.error());
  return l->has_value();
}

Result<std::optional<Logo>> CompanyStore::logo() const {
  std::lock_guard lock(mu_);
  return loadLogo();
}

Result<std::vector<CompanyUnit>> CompanyStore::units() const {
  std::lock_guard lock(mu_);
  return loadUnits();
}

Result<std::map<std::string, std::string>> CompanyStore::labelOverrides() const {
  std::lock_guard lock(mu_);
  return loadLabelOverrides();
}

Result<CompanyProfile> CompanyStore::update(const json& changes) {
  std::lock_guard lock(mu_);
  auto current = loadProfile();
  if (!current) return failure(current.error());
  // Edits go to this copy. Any refusal below returns before storeProfile, which leaves the stored
  // record unchanged.
  CompanyProfile next = std::move(*current);
  auto listed = loadUnits();
  if (!listed) return failure(listed.error());
  std::vector<CompanyUnit> units = std::move(*listed);
  std::pair<std::string_view, std::string*> fields[] = {
      {"LegalName", &next.legalName},
      {"Address", &next.address},
      {"Phone", &next.phone},
      {"Email", &next.email},
      {"TaxID", &next.taxId},
      {"Currency", &next.currency},
      {"CanonicalUoM", &next.canonicalUoM},
      {"ThemeQDeep", &next.themeQDeep},
      {"ThemeQAccent", &next.themeQAccent},
      {"ThemeQSoft", &next.themeQSoft},
      {"ThemeQInk", &next.themeQInk},
      {"ThemePDeep", &next.themePDeep},
      {"ThemePAccent", &next.themePAccent},
      {"ThemePSoft", &next.themePSoft},
      {"ThemePInk", &next.themePInk},
  };
  for (auto [key, field] : fields) {
    auto value = optionalStringField(changes, key);
    if (!value) return failure(value.error());
    // Only an absent key is skipped. A blank text counts as a change: "  " for Phone is trimmed
    // and clears it, and a blank colour clears that colour.
    if (!*value) continue;
    std::string text(trimSpace(**value));
    if (key.starts_with("Theme") && !text.empty() && !hexColour(text)) {
      return failure(invalid(fmt::format("{} must be a #RRGGBB colour, got \"{}\"", key, text)));
    }
    *field = std::move(text);
  }
  // From here on the merged record is checked, not just the changes, so a value stored earlier can
  // also cause a refusal.
  if (next.legalName.empty()) return failure(invalid("LegalName must not be empty"));
  if (next.address.empty()) return failure(invalid("Address must not be empty"));
  if (!next.currency.empty()) {
    if (!vocab::currency::Lookup(next.currency).second) {
      return failure(invalid(fmt::format("unknown currency \"{}\"", next.currency)));
    }
    next.currency = vocab::currency::Normalize(next.currency);
  }
  if (!next.canonicalUoM.empty()) {
    bool listed = false;
    // The match is exact: "lot" does not find "Lot".
    for (const CompanyUnit& u : units)
      listed = listed || u.value == next.canonicalUoM;
    if (!listed) {
      return failure(
          invalid(fmt::format("CanonicalUoM \"{}\" is not on the unit list", next.canonicalUoM)));
    }
  }
  if (auto st = storeProfile(next); !st) return failure(st.error());
  return next;
}

Status CompanyStore::setLogo(std::vector<uint8_t> bytes, std::string_view mime) {
  if (bytes.empty()) return failure(invalid("the logo is empty"));
  // A picture of exactly 524288 bytes still passes.
  if (bytes.size() > kMaxLogoBytes) {
    return failure(
        invalid(fmt::format("the logo is {}KB, over the 512KB limit", bytes.size() / 1024)));
  }
  if (std::find(kLogoTypes.begin(), kLogoTypes.end(), mime) == kLogoTypes.end()) {
    return failure(invalid(fmt::format(
        "logoMime must be image/png, image/jpeg, image/svg+xml or image/webp, got \"{}\"", mime)));
  }
  // The checks above need no stored data, so the lock is held only for the write.
  std::lock_guard lock(mu_);
  return storeLogo(Logo{std::move(bytes), std::string(mime)});
}

Status CompanyStore::clearLogo() {
  std::lock_guard lock(mu_);
  return dropLogo();
}

}  // namespace nolt::devserver
