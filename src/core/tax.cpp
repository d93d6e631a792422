/*
 * Maps a quotation's tax settings to rates and a printed label, and computes a tax amount from a
 * rate. resolveTax picks the rates and takes its label from the same table that taxLabel serves,
 * while calcTax applies one rate to one amount in integer arithmetic.
 */
#include "core/tax.h"

#include <map>

#include "core/checked.h"
#include "util/hint.h"
#include "util/quote.h"

namespace nolt::core {
namespace {

// The label texts spell the rates out, so a changed rate constant needs its label changed too.
// std::less<> lets find() take a string_view without building a string.
const std::map<std::string, std::string, std::less<>>& taxLabels() {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"GoodsFTZ", "Goods - FTZ (0%)"},
      {"GoodsNonFTZ", "Goods - PPN 11%"},
      {"ServicesNonConstruction", "Services - Non-construction 2% PPh22"},
      {"ServicesConstruction", "Services - Construction 1.75% PPh22"},
  };
  return labels;
}

}  // namespace

// The view points into the static table, so it stays valid after the call.
std::string_view taxLabel(std::string_view key) {
  const auto& labels = taxLabels();
  auto it = labels.find(key);
  return it == labels.end() ? std::string_view() : std::string_view(it->second);
}

std::optional<TaxTypeAndCategory> legacyTaxCategoryToNew(std::string_view category) {
  if (category == "SupplyOnly") return TaxTypeAndCategory{"Goods", ""};
  if (category == "SupplyInstall") return TaxTypeAndCategory{"Services", "NonConstruction"};
  if (category == "SupplyInstallConstruction")
    return TaxTypeAndCategory{"Services", "Construction"};
  return std::nullopt;
}

// The zone is checked first, even for services, whose rates are the same in both zones.
Result<TaxRates> resolveTax(std::string_view zone, std::string_view taxType,
                            std::string_view serviceCategory) {
  if (zone != "FTZ" && zone != "NonFTZ")
    return failure(
        withHint(errorf("invalid tax zone: {}", quote(zone)), "\"taxZone\" is FTZ or NonFTZ"));
  if (taxType == "Goods") {
    if (!serviceCategory.empty()) return failure(Error("goods must not have a service category"));
    if (zone == "FTZ") return TaxRates{0, 0, std::string(taxLabel("GoodsFTZ"))};
    return TaxRates{ppnRateBps, 0, std::string(taxLabel("GoodsNonFTZ"))};
  }
  if (taxType == "Services") {
    if (serviceCategory == "NonConstruction") {
      return TaxRates{0, servicesNonConstrRateBps,
                      std::string(taxLabel("ServicesNonConstruction"))};
    }
    if (serviceCategory == "Construction") {
      return TaxRates{0, servicesConstrRateBps, std::string(taxLabel("ServicesConstruction"))};
    }
    return failure(withHint(errorf("services require a category: {}", quote(serviceCategory)),
                            "\"serviceCategory\" is NonConstruction or Construction"));
  }
  return failure(
      withHint(errorf("invalid tax type: {}", quote(taxType)), "\"taxType\" is Goods or Services"));
}

// At 1100 bps an amount of 999 gives 1098900 / 10000 = 109. The multiplication comes first to keep
// precision, so a large amount can overflow although its tax would fit.
std::optional<uint64_t> calcTax(uint64_t amount, uint16_t bps) {
  auto product = checkedMul(bps, amount);
  if (!product) return std::nullopt;
  return *product / 10000;
}

}  // namespace nolt::core
