#include "vocab/currency.h"

#include <array>
#include <charconv>
#include <optional>

#include "util/text.h"
#include "util/utf8.h"

namespace nolt::vocab::currency {
namespace {

// The catalogue in its insertion order; read-only after the first call, so safe from any thread.
const std::array<Info, 16>& catalogue() {
  static const std::array<Info, 16> entries = {{
      {"IDR", 0, "Rp", false, false, ".", ","},
      {"USD", 2, "$", false, false, ",", "."},
      {"EUR", 2, "€", true, true, ".", ","},
      {"SGD", 2, "S$", false, false, ",", "."},
      {"MYR", 2, "RM", false, false, ",", "."},
      {"JPY", 0, "¥", false, false, ",", "."},
      {"CNY", 2, "CN¥", false, false, ",", "."},
      {"HKD", 2, "HK$", false, false, ",", "."},
      {"AUD", 2, "A$", false, false, ",", "."},
      {"GBP", 2, "£", false, false, ",", "."},
      {"THB", 2, "฿", false, false, ",", "."},
      {"PHP", 2, "₱", false, false, ",", "."},
      {"VND", 0, "₫", true, true, ".", ","},
      {"KRW", 0, "₩", false, false, ",", "."},
      {"INR", 2, "₹", false, false, ",", "."},
      {"AED", 2, "AED", false, true, ",", "."},
  }};
  return entries;
}

// The upper-case form of `code` when it is plain ASCII after upper-casing, nullopt otherwise.
// Under Unicode case mapping only two non-ASCII letters become ASCII ones (dotless i and long
// s); every other non-ASCII character stays non-ASCII and so can never name a catalogue code.
std::optional<std::string> asciiUpper(std::string_view code) {
  std::string out;
  out.reserve(code.size());
  for (std::size_t pos = 0; pos < code.size();) {
    const utf8::Rune r = utf8::decode(code, pos);
    pos += r.width;
    char32_t cp = r.valid ? r.value : utf8::kInvalid;
    if (cp >= U'a' && cp <= U'z') cp -= U'a' - U'A';
    if (cp == 0x0131) cp = U'I';
    if (cp == 0x017F) cp = U'S';
    if (cp >= 0x80) return std::nullopt;
    out.push_back(static_cast<char>(cp));
  }
  return out;
}

const Info* find(std::string_view code) {
  const std::optional<std::string> key = asciiUpper(trimSpace(code));
  if (!key) return nullptr;
  for (const Info& info : catalogue()) {
    if (info.Code == *key) return &info;
  }
  return nullptr;
}

const Info& findOrDefault(std::string_view code) {
  if (const Info* info = find(code)) return *info;
  return *find(kDefaultCode);
}

std::string decimal(uint64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string groupThousands(std::string_view digits, std::string_view sep) {
  if (digits.size() < 4) return std::string(digits);
  std::string out;
  std::size_t head = digits.size() % 3;
  if (head == 0) head = 3;
  out.append(digits.substr(0, head));
  for (std::size_t pos = head; pos < digits.size(); pos += 3) {
    out.append(sep);
    out.append(digits.substr(pos, 3));
  }
  return out;
}

int64_t pow10(int64_t exp) {
  int64_t result = 1;
  for (int64_t i = 0; i < exp; ++i)
    result *= 10;
  return result;
}

}  // namespace

std::vector<std::string> Codes() {
  std::vector<std::string> codes;
  for (const Info& info : catalogue())
    codes.push_back(info.Code);
  // A stable insertion sort: the order must not depend on how the entries are stored.
  for (std::size_t i = 1; i < codes.size(); ++i) {
    for (std::size_t j = i; j > 0 && codes[j] < codes[j - 1]; --j)
      std::swap(codes[j], codes[j - 1]);
  }
  return codes;
}

std::pair<Info, bool> Lookup(std::string_view code) {
  if (const Info* info = find(code)) return {*info, true};
  return {Info{}, false};
}

std::string Normalize(std::string_view code) {
  return findOrDefault(code).Code;
}

std::string FormatAmount(std::string_view code, uint64_t minor) {
  const Info& info = findOrDefault(code);
  if (info.Exponent == 0) return groupThousands(decimal(minor), info.GroupSep);
  const auto divisor = static_cast<uint64_t>(pow10(info.Exponent));
  std::string fraction = decimal(minor % divisor);
  fraction.insert(0, static_cast<std::size_t>(info.Exponent) - fraction.size(), '0');
  return groupThousands(decimal(minor / divisor), info.GroupSep) + info.DecimalSep + fraction;
}

std::string_view MinorUnitName(std::string_view code) {
  const Info& info = findOrDefault(code);
  if (info.Exponent == 0) return {};
  // Names that say whose cent it is where several countries have one.
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"USD", "US cents"},
      {"EUR", "euro cents"},
      {"SGD", "Singapore cents"},
      {"MYR", "sen"},
      {"CNY", "fen"},
      {"HKD", "Hong Kong cents"},
      {"AUD", "Australian cents"},
      {"GBP", "pence"},
      {"THB", "satang"},
      {"PHP", "centavos"},
      {"INR", "paise"},
      {"AED", "fils"},
  };
  for (const auto& [c, name] : kNames) {
    if (c == info.Code) return name;
  }
  return "hundredths";
}

std::string FormatSignedAmount(std::string_view code, int64_t minor) {
  if (minor >= 0) return FormatAmount(code, static_cast<uint64_t>(minor));
  // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude no int64_t holds.
  // Prefixed in place: g++ 12 at -O3 reports a false -Wrestrict for `"-" + std::string`.
  std::string amount = FormatAmount(code, 0 - static_cast<uint64_t>(minor));
  amount.insert(amount.begin(), '-');
  return amount;
}

std::pair<std::string, std::string> Affixes(std::string_view code) {
  const Info& info = findOrDefault(code);
  if (info.SymbolAfter) return {"", info.SymbolSpaced ? " " + info.Symbol : info.Symbol};
  return {info.SymbolSpaced ? info.Symbol + " " : info.Symbol, ""};
}

std::string Decorate(std::string_view code, std::string_view bare) {
  auto [prefix, suffix] = Affixes(code);
  return prefix + std::string(bare) + suffix;
}

}  // namespace nolt::vocab::currency
