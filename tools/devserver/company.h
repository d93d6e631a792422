// The company record: letterhead, currency, brand colours, logo, units of measure and printed
// label overrides.
//
// Kept in memory, or in the server's database once useDatabase is called. Thread-safe: every
// method takes the store's lock. Failures are errors with an HttpFailure payload (reply.h); a
// database failure is a 500 refusal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database.h"
#include "util/error.h"

namespace nolt::devserver {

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

class Company {
 public:
  // The company every run starts with: a letterhead, IDR, the usual units, quotation colours
  // and a small PNG logo.
  Company();

  // From now on the record, logo, units and labels are the rows of `db`. A database without a
  // company record is given the one held in memory (with its logo and units) first.
  [[nodiscard]] Status useDatabase(std::shared_ptr<Database> db);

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
  Result<CompanyProfile> loadProfile() const;  // from the database
  Result<std::vector<CompanyUnit>> loadUnits() const;

  mutable std::mutex mu_;
  std::shared_ptr<Database> db_;
  CompanyProfile profile_;
  std::optional<Logo> logo_;
  std::vector<CompanyUnit> units_;
  std::map<std::string, std::string> labelOverrides_;
};

// The record as the company endpoints answer it: keys are the field names; "LegalName",
// "Address" and "HasLogo" always, the others only when not empty.
nlohmann::json companyProfileJson(const CompanyProfile& p, bool hasLogo);

}  // namespace nolt::devserver
