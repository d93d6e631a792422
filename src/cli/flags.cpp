/*
 * Parses command-line flags and the typed values they carry. Registering a flag writes its default
 * to the caller's variable and stores a setter that converts text and writes to that same
 * variable, so the variable must stay alive until parsing is over. Parse walks the arguments from
 * the left, looks up each name, runs its setter and returns whatever is left. It stops at the
 * first error, and flags set before that keep their new values.
 */
#include "cli/flags.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/hint.h"
#include "util/quote.h"

namespace nolt::cli {

const Error errHelpRequested("flag: help requested");

namespace {

const Error kParseError("parse error");
const Error kRangeError("value out of range");

// Only decides whether a failed duration earns the hint about units; dots are let through so that
// "1.5" gets it too.
bool allDigits(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return !s.empty() && s.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Accepts what people type for a switch: 1/0, t/f, true/false in the usual cases.
Result<bool> parseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") {
    return false;
  }
  return failure(kParseError);
}

// A signed decimal integer, read as typed: client codes print as "08", so a leading zero is
// only padding. A base prefix ("0x10", "0o7", "0b1") is refused rather than read in another
// base, so a permanent code is never created from a value the user did not mean.
Result<int64_t> parseInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return failure(kParseError);
  uint64_t magnitude = 0;
  // The sign is already gone, and from_chars accepts no second one here, so "--5" fails. On
  // overflow ptr still moves past all the digits, so an oversized number with trailing letters is
  // a parse error, not a range error.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, 10);
  if (ec == std::errc::invalid_argument || ptr != s.data() + s.size()) {
    return failure(kParseError);
  }
  constexpr uint64_t maxPos = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // The negative side reaches one further: 9223372036854775808 is allowed only after a minus sign.
  if (ec == std::errc::result_out_of_range || magnitude > maxPos + (negative ? 1 : 0)) {
    return failure(kRangeError);
  }
  // Negating while still unsigned avoids signed overflow for the lowest int64_t value.
  if (negative) return static_cast<int64_t>(0 - magnitude);
  return static_cast<int64_t>(magnitude);
}

}  // namespace

// Adds up number and unit pairs: "1h30m" is 3600 s plus 1800 s, so 5400 s in nanoseconds. Units
// may come in any order and may repeat; a sign is accepted only at the very front.
Result<Duration> parseDuration(std::string_view text) {
  const Error bad = errorf("time: invalid duration {}", quote(text));
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit.
  if (s == "0") return Duration::zero();
  if (s.empty()) return failure(bad);
  // Whole nanoseconds accumulated without overflow; fractions are added in long double and
  // rounded down, which is exact enough for every value a person types.
  constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t total = 0;
  while (!s.empty()) {
    std::size_t i = 0;
    uint64_t whole = 0;
    bool any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Tested before multiplying, because whole * 10 plus the digit could already have wrapped by
      // the time it was compared.
      if (whole > (limit - static_cast<uint64_t>(s[i] - '0')) / 10) return failure(bad);
      whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
      ++i;
      any = true;
    }
    long double fraction = 0;
    if (i < s.size() && s[i] == '.') {
      ++i;
      long double scale = 0.1L;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        fraction += scale * (s[i] - '0');
        scale /= 10;
        ++i;
        any = true;
      }
    }
    // Digits on one side of the dot are enough, so ".5s" and "5.s" both pass, while a lone "."
    // does not.
    if (!any) return failure(bad);
    std::size_t u = i;
    // The unit runs up to the next digit or dot. A sign in the middle therefore becomes part of
    // it: "1h-30m" yields the unit "h-", which is refused.
    while (u < s.size() && s[u] != '.' && (s[u] < '0' || s[u] > '9'))
      ++u;
    const std::string_view unit = s.substr(i, u - i);
    uint64_t perUnit;
    // The micro sign and the Greek letter mu look alike but are different code points, so both
    // spellings are accepted.
    if (unit == "ns")
      perUnit = 1;
    else if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs")
      perUnit = 1000;
    else if (unit == "ms")
      perUnit = 1000000;
    else if (unit == "s")
      perUnit = 1000000000;
    else if (unit == "m")
      perUnit = 60000000000;
    else if (unit == "h")
      perUnit = 3600000000000;
    else
      return failure(bad);
    if (whole > limit / perUnit) return failure(bad);
    uint64_t value = whole * perUnit;
    // For "1.5h" the half adds 1800000000000 ns to the 3600000000000 ns of the whole hour.
    const auto frac = static_cast<uint64_t>(fraction * static_cast<long double>(perUnit));
    if (value > limit - frac) return failure(bad);
    value += frac;
    if (total > limit - value) return failure(bad);
    total += value;
    s.remove_prefix(u);
  }
  const auto ns = static_cast<int64_t>(total);
  // total never exceeds the int64_t maximum, so the negation cannot overflow.
  return Duration(negative ? -ns : ns);
}

void FlagSet::String(std::string name, std::string* target, std::string def, std::string help) {
  *target = std::move(def);
  flags_[std::move(name)] = {std::move(help), false, [target](std::string_view v) -> Status {
                               *target = std::string(v);
                               return {};
                             }};
}

void FlagSet::Bool(std::string name, bool* target, bool def, std::string help) {
  *target = def;
  // The true marks a flag that needs no value, which keeps Parse from consuming the next argument.
  flags_[std::move(name)] = {std::move(help), true, [target](std::string_view v) -> Status {
                               auto b = parseBool(v);
                               // The target is written only after a successful conversion, so a
                               // bad value leaves it as it was.
                               if (!b) return failure(b.error());
                               *target = *b;
                               return {};
                             }};
}

void FlagSet::Int(std::string name, int64_t* target, int64_t def, std::string help) {
  Int64(std::move(name), target, def, std::move(help));
}

void FlagSet::Int64(std::string name, int64_t* target, int64_t def, std::string help) {
  *target = def;
  flags_[std::move(name)] = {std::move(help), false, [target](std::string_view v) -> Status {
                               auto n = parseInt(v);
                               if (!n) return failure(n.error());
                               *target = *n;
                               return {};
                             }};
}

void FlagSet::DurationFlag(std::string name, Duration* target, Duration def, std::string help) {
  *target = def;
  flags_[std::move(name)] = {
      std::move(help), false, [target](std::string_view v) -> Status {
        auto d = parseDuration(v);
        // "30" fails for want of a unit and gets the hint "30s or 2m"; the cut at 20 characters
        // keeps a very long number from flooding the message.
        if (!d && allDigits(v)) {
          return failure(withHint(
              kParseError, fmt::format("give a unit, for example {}s or 2m", v.substr(0, 20))));
        }
        if (!d) return failure(kParseError);
        *target = *d;
        return {};
      }};
}

// Stops at the first argument that is not a flag, a lone "-" included, so flags after a positional
// are returned unparsed. A "--" stays at the front of the result.
Result<std::vector<std::string>> FlagSet::Parse(std::span<const std::string> args) {
  while (!args.empty()) {
    const std::string& s = args.front();
    if (s.size() < 2 || s[0] != '-') break;
    std::size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) break;  // "--": the caller treats the rest as positional
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failure(errorf("bad flag syntax: {}", s));
    }
    args = args.subspan(1);
    bool hasValue = false;
    std::string value;
    // Splits at the first '=', so "--name=a=b" gives the value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // Reached only when no flag is registered under that name, so a command may define its own
      // "h" or "help".
      if (name == "help" || name == "h") return failure(errHelpRequested);
      return failure(Error::withPayload(fmt::format("flag provided but not defined: -{}", name),
                                        UnknownFlag{name}));
    }
    const Flag& flag = it->second;
    // Recorded before the value is checked, so a name can be in given_ even though Parse then
    // fails on its value.
    given_.insert(name);
    if (flag.isBool) {
      // A switch takes a value only after '='. In "-v false" the switch becomes true and "false"
      // ends the parsing as a positional.
      if (hasValue) {
        if (auto st = flag.set(value); !st) {
          return failure(errorf("invalid boolean value {} for -{}: {}", quote(value), name,
                                st.error().message()));
        }
      } else if (auto st = flag.set("true"); !st) {
        return failure(errorf("invalid boolean flag {}: {}", name, st.error().message()));
      }
      continue;
    }
    // The next argument is taken whatever it looks like, so "-n -5" passes "-5" as the value.
    // "--name=" already has a value, the empty one, and consumes nothing.
    if (!hasValue && !args.empty()) {
      value = args.front();
      args = args.subspan(1);
      hasValue = true;
    }
    if (!hasValue) return failure(errorf("flag needs an argument: -{}", name));
    if (auto st = flag.set(value); !st) {
      // The setter's error is kept as the cause, not just as text, so callers can still get at it.
      return failure(Error::withCause(fmt::format("invalid value {} for flag -{}: {}", quote(value),
                                                  name, st.error().message()),
                                      st.error()));
    }
  }
  return std::vector<std::string>(args.begin(), args.end());
}

std::vector<FlagSet::Info> FlagSet::Flags() const {
  std::vector<Info> out;
  for (const auto& [name, flag] : flags_)
    out.push_back({name, flag.help, flag.isBool});
  return out;
}

}  // namespace nolt::cli
