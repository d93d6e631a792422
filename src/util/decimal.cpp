#include "util/decimal.h"

#include <charconv>
#include <cmath>

namespace nolt::decimal {
namespace {

// Enough for any finite double in fixed form with up to 17 decimals (the largest has 309
// integer digits).
constexpr std::size_t kRoom = 352;

// A page's numbers are small, and for them the digits come from integer arithmetic: scaled
// below 1e8, the product's rounding error is under 2e-8 of a unit, so unless it lies within a
// millionth of a half, it rounds the same way as the exact decimal value does. Near a half, and
// for large or odd numbers, the exact conversion decides.
bool appendFixedFast(std::string& out, double v, int digits) {
  static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (digits < 0 || digits > 8) return false;
  const double scaled = std::fabs(v) * kScale[digits];
  if (!(scaled < 1e8)) return false;  // also refuses NaN
  const double whole = std::floor(scaled);
  const double frac = scaled - whole;
  if (std::fabs(frac - 0.5) < 1e-6) return false;
  uint64_t n = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  // Written from the right: the decimals, the point, the whole part, the sign.
  char buf[32];
  char* at = buf + sizeof buf;
  for (int i = 0; i < digits; ++i, n /= 10)
    *--at = static_cast<char>('0' + n % 10);
  if (digits > 0) *--at = '.';
  do {
    *--at = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (std::signbit(v)) *--at = '-';  // as printf: "-0.00" for a small negative number
  out.append(at, buf + sizeof buf);
  return true;
}

}  // namespace

void appendFixed(std::string& out, double v, int digits) {
  if (appendFixedFast(out, v, digits)) return;
  char buf[kRoom];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  if (ec == std::errc()) out.append(buf, end);
}

void appendShortest(std::string& out, double v) {
  char buf[kRoom];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec == std::errc()) out.append(buf, end);
}

void appendHex4(std::string& out, uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[v & 15];
    v >>= 4;
  } while (v != 0 || n < 4);
  while (n > 0)
    out += buf[--n];
}

void appendInt(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

}  // namespace nolt::decimal
