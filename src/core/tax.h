// The tax settings of a quotation: PPN on goods outside the free trade zone, PPh22 withheld on
// services. Rates are basis points (1100 is 11%).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::core {

inline constexpr uint16_t ppnRateBps = 1100;
inline constexpr uint16_t servicesNonConstrRateBps = 200;
inline constexpr uint16_t servicesConstrRateBps = 175;

// The label of a tax setting keyed "GoodsFTZ", "GoodsNonFTZ", "ServicesNonConstruction" or
// "ServicesConstruction"; "" for any other key.
std::string_view taxLabel(std::string_view key);

struct TaxTypeAndCategory {
  std::string TaxType;
  std::string ServiceCategory;
};

// The tax type and service category of an older tax category word ("SupplyOnly",
// "SupplyInstall", "SupplyInstallConstruction", case-sensitive); nullopt for any other word.
std::optional<TaxTypeAndCategory> legacyTaxCategoryToNew(std::string_view category);

struct TaxRates {
  uint16_t PpnBps = 0;
  uint16_t Pph22Bps = 0;
  std::string Label;
};

// The rates and label of a zone ("FTZ"/"NonFTZ"), tax type and service category, all compared
// case-sensitively. Fails with "invalid tax zone: %q", "goods must not have a service
// category", "services require a category: %q" or "invalid tax type: %q".
[[nodiscard]] Result<TaxRates> resolveTax(std::string_view zone, std::string_view taxType,
                                          std::string_view serviceCategory);

// (bps·amount)/10000, truncated; nullopt when the product does not fit in 64 bits.
std::optional<uint64_t> calcTax(uint64_t amount, uint16_t bps);

}  // namespace nolt::core
