// Checked money arithmetic: an amount that does not fit is reported, never wrapped around.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace nolt::core {

// a·b, or nullopt when the product does not fit in 64 bits.
inline std::optional<uint64_t> checkedMul(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// a+b, or nullopt when the sum does not fit in 64 bits.
inline std::optional<uint64_t> checkedAdd(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// a−b as a signed figure, or nullopt when it does not fit in a signed 64-bit integer.
inline std::optional<int64_t> checkedSignedDifference(uint64_t a, uint64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
  return out;
}

}  // namespace nolt::core
