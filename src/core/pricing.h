// Pricing: margin first, then the row discount, then the whole-quotation discount and the taxes.
//
// Integers only: every division truncates toward zero and follows the product it divides, so
// a margin is rounded down and a discounted price in the seller's favour. Every product and sum
// is checked; an amount that would not fit in 64 bits refuses the input instead of wrapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/prepared.h"
#include "core/request.h"
#include "util/error.h"

namespace nolt::core {

// c + (c·m)/100; nullopt on overflow.
std::optional<uint64_t> applyMarkup(uint64_t cost, uint16_t marginPercent);

// p − (p·d)/100; nullopt on overflow.
std::optional<uint64_t> applyDiscount(uint64_t price, uint16_t discountPercent);

// discount·100/list, 0 when the list sum is 0; nullopt on overflow.
std::optional<uint64_t> packageDiscountPercent(uint64_t listSum, uint64_t discountSum);

// The priced lines, numbered from 1, with amounts written in `currency`. A line with parts is
// priced as the rollup of its parts. Fails with "item %d: amounts overflow; ..." or "item %d
// sub-item %d: amounts overflow; ..." naming the first line or part whose amounts do not fit.
[[nodiscard]] Result<std::vector<QuotationItem>> buildItems(
    const std::vector<QuotationItemInput>& items, std::string_view currency);

// The whole-quotation totals.
struct PricingSummary {
  uint64_t OriginalSubtotal = 0;
  uint64_t OriginalDiscount = 0;
  uint64_t OriginalGrand = 0;
  uint64_t MarginalizedSubtotal = 0;
  uint64_t MarginalizedDiscount = 0;
  uint64_t RowDiscountTotal = 0;
  uint64_t MarginalizedGrand = 0;
  uint64_t TaxAmount = 0;
  uint64_t MarginalizedGrandAfterTax = 0;
  int64_t ProfitAmount = 0;
  int64_t NettProfit = 0;
  uint64_t PpnAmount = 0;
  uint64_t CustomerGrandTotal = 0;

  bool operator==(const PricingSummary&) const = default;
};

// Totals of priced lines under a whole discount of `discountPercent` (0-100), PPN `ppnBps` and
// PPh22 `pph22Bps`. Fails with "quotation totals overflow; ..." when a total does not fit.
[[nodiscard]] Result<PricingSummary> buildPricing(const std::vector<QuotationItem>& items,
                                                  uint8_t discountPercent, uint16_t ppnBps,
                                                  uint16_t pph22Bps);

}  // namespace nolt::core
