#include "util/decimal.h"

#include <charconv>

namespace nolt::decimal {
namespace {

// Enough for any finite double in fixed form with up to 17 decimals (the largest has 309
// integer digits).
constexpr std::size_t kRoom = 352;

}  // namespace

void appendFixed(std::string& out, double v, int digits) {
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
