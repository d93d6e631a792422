/*
 * Keeps the company record in plain members of the object, filled by the constructor with a fixed
 * sample company, so changes last only as long as the object does. The load functions hand out
 * copies of those members and the store functions overwrite them. None of these functions locks,
 * because the public methods of CompanyStore already hold the mutex when they call them.
 */
#include <array>
#include <iterator>

#include "company_store.h"

namespace nolt::devserver {

namespace {

// A 32x32 RGB PNG: a deep green block beside a gold bar on white. Square, as the document
// draws every logo into a square.
constexpr uint8_t kSeedLogoPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfc,
    0x18, 0xed, 0xa3, 0x00, 0x00, 0x00, 0x38, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8,
    0x4f, 0x63, 0xc0, 0x30, 0x6a, 0x01, 0x49, 0x16, 0x70, 0xc7, 0x5a, 0x93, 0x84, 0xe0, 0x1a,
    0xaf, 0x2c, 0x10, 0x47, 0x46, 0xa3, 0x16, 0x8c, 0x5a, 0x30, 0x6a, 0xc1, 0xa8, 0x05, 0xa3,
    0x16, 0x8c, 0x5a, 0x30, 0x6a, 0xc1, 0xa8, 0x05, 0x43, 0xdd, 0x82, 0xd1, 0xa6, 0xe3, 0x80,
    0x58, 0x00, 0x00, 0x30, 0x1b, 0xbf, 0xfa, 0x43, 0x5f, 0xe8, 0x62, 0x00, 0x00, 0x00, 0x00,
    0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// The size is part of the type: a fifteenth unit without a larger size does not compile, while a
// removed one would leave an empty unit at the end.
constexpr std::array<std::string_view, 14> kUnits = {"Lot",   "Pc",    "EA",   "LS",     "set",
                                                     "meter", "m2",    "m3",   "Hour",   "Day",
                                                     "Week",  "Month", "Year", "Quarter"};

}  // namespace

MemoryCompanyStore::MemoryCompanyStore() {
  profile_.legalName = "PT Nusantara Teknik Mandiri";
  profile_.address = "Jl. Engku Putri No. 18, Batam Centre, Batam 29461, Kepulauan Riau";
  profile_.phone = "+62 778 461 200";
  profile_.email = "sales@nusantara-teknik.example";
  profile_.taxId = "01.234.567.8-215.000";
  profile_.currency = "IDR";
  // Must stay one of the kUnits values. CompanyStore::update checks the whole merged record, so an
  // unlisted unit here would make even a change of the phone number fail with 422.
  profile_.canonicalUoM = "Lot";
  profile_.themeQDeep = "#244f39";
  profile_.themeQAccent = "#c89b3c";
  profile_.themeQSoft = "#eef4f0";
  profile_.themeQInk = "#1b1b1b";
  logo_ = Logo{std::vector<uint8_t>(std::begin(kSeedLogoPng), std::end(kSeedLogoPng)), "image/png"};
  for (std::string_view u : kUnits)
    units_.push_back({std::string(u), std::string(u)});
}

Result<CompanyProfile> MemoryCompanyStore::loadProfile() const {
  return profile_;
}

Result<std::optional<Logo>> MemoryCompanyStore::loadLogo() const {
  return logo_;
}

Result<std::vector<CompanyUnit>> MemoryCompanyStore::loadUnits() const {
  return units_;
}

Result<std::map<std::string, std::string>> MemoryCompanyStore::loadLabelOverrides() const {
  return labelOverrides_;
}

Status MemoryCompanyStore::storeProfile(const CompanyProfile& profile) {
  profile_ = profile;
  return {};
}

Status MemoryCompanyStore::storeLogo(Logo logo) {
  logo_ = std::move(logo);
  return {};
}

Status MemoryCompanyStore::dropLogo() {
  // An empty optional is what hasLogo reports as false.
  logo_.reset();
  return {};
}

}  // namespace nolt::devserver
