// The company record: letterhead, currency, brand colours, logo, units of measure and printed
// label overrides.
//
// One interface, kept in memory (MemoryCompanyStore) or in the server's database
// (pgCompanyStore), chosen once at start-up. The checks on a change and the store's lock live in
// the interface's own methods, so both keep them alike; an implementation only reads and writes
// rows. Thread-safe. Failures are errors with an HttpFailure payload (reply.h); a database
// failure is a 500 refusal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/identity.h"
#include "util/error.h"

namespace nolt::devserver {

class Database;

// The largest logo accepted, the same figure the client checks before uploading.
inline constexpr size_t kMaxLogoBytes = 512 * 1024;

struct CompanyProfile {
  std::string legalName;
  std::string address;
  std::string phone;
  std::string email;
  std::string taxId;  // NPWP
  std::string currency;
  std::string canonicalUoM;
  // The quotation document's brand colours, then the verification portal's; "#RRGGBB" or empty.
  std::string themeQDeep, themeQAccent, themeQSoft, themeQInk;
  std::string themePDeep, themePAccent, themePSoft, themePInk;
};

struct Logo {
  std::vector<uint8_t> bytes;
  std::string mime;
};

struct CompanyUnit {
  std::string value;
  std::string label;
};

class CompanyStore {
 public:
  virtual ~CompanyStore() = default;

  [[nodiscard]] Result<CompanyProfile> profile() const;
  [[nodiscard]] Result<bool> hasLogo() const;
  [[nodiscard]] Result<std::optional<Logo>> logo() const;
  [[nodiscard]] Result<std::vector<CompanyUnit>> units() const;
  // Label key → override text; keys without an override are absent.
  [[nodiscard]] Result<std::map<std::string, std::string>> labelOverrides() const;

  // Applies the record keys present in `changes` ("LegalName", "Address", "Phone", "Email",
  // "TaxID", "Currency", "CanonicalUoM" and the eight "Theme..." colours); absent keys and keys
  // of other names are left alone. All or nothing: 422 for a blank legal name or address, a
  // currency the catalogue does not know, a unit not on the unit list, a colour that is not
  // "#RRGGBB", or a value that is not a string.
  [[nodiscard]] Result<CompanyProfile> update(const nlohmann::json& changes);

  // 422 for an empty picture, one over kMaxLogoBytes or a media type other than PNG, JPEG,
  // SVG or WebP.
  [[nodiscard]] Status setLogo(std::vector<uint8_t> bytes, std::string_view mime);
  [[nodiscard]] Status clearLogo();

 private:
  // The rows themselves, called with the store's lock held and with checked values.
  virtual Result<CompanyProfile> loadProfile() const = 0;
  virtual Result<std::optional<Logo>> loadLogo() const = 0;
  virtual Result<std::vector<CompanyUnit>> loadUnits() const = 0;
  virtual Result<std::map<std::string, std::string>> loadLabelOverrides() const = 0;
  virtual Status storeProfile(const CompanyProfile& profile) = 0;
  virtual Status storeLogo(Logo logo) = 0;
  virtual Status dropLogo() = 0;

  mutable std::mutex mu_;
};

// The record of a server without a database.
class MemoryCompanyStore final : public CompanyStore {
 public:
  // The company every run starts with: a letterhead, IDR, the usual units, quotation colours
  // and a small PNG logo.
  MemoryCompanyStore();

 private:
  Result<CompanyProfile> loadProfile() const override;
  Result<std::optional<Logo>> loadLogo() const override;
  Result<std::vector<CompanyUnit>> loadUnits() const override;
  Result<std::map<std::string, std::string>> loadLabelOverrides() const override;
  Status storeProfile(const CompanyProfile& profile) override;
  Status storeLogo(Logo logo) override;
  Status dropLogo() override;

  CompanyProfile profile_;
  std::optional<Logo> logo_;
  std::vector<CompanyUnit> units_;
  std::map<std::string, std::string> labelOverrides_;
};

// The record, logo, units and labels as the rows of `db`. A database without a company record
// is given the one `seed` holds (with its logo, units and labels) first.
[[nodiscard]] Result<std::unique_ptr<CompanyStore>> pgCompanyStore(std::shared_ptr<Database> db,
                                                                   const CompanyStore& seed);

// The record as the company endpoints answer it: keys are the field names; "LegalName",
// "Address" and "HasLogo" always, the others only when not empty.
// The record as the program reads it; `hasLogo` says whether a logo is stored.
core::CompanyProfile wireProfile(const CompanyProfile& p, bool hasLogo);
nlohmann::json companyProfileJson(const CompanyProfile& p, bool hasLogo);

}  // namespace nolt::devserver
