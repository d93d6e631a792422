// The command-line flag parser: one or two leading dashes, "=value" or the next argument for a
// value, switches with "=true"/"=false", integers with range checks and durations such as
// "1m30s". A later occurrence of a flag overrides an earlier one. The parser never prints; every
// failure comes back as an error value with the text users of such tools know.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "util/error.h"

namespace nolt::cli {

using Duration = std::chrono::nanoseconds;

// What the parser returns for an undeclared -h, -help, --h or --help: the caller shows help.
extern const Error errHelpRequested;

// The payload of "flag provided but not defined": the name as typed, without dashes.
struct UnknownFlag {
  std::string name;
};

// Parses "300ms", "30s", "2m", "1m30s", "1.5h", "-2s", "0". Fails on anything else and on values
// that do not fit 64-bit nanoseconds.
[[nodiscard]] Result<Duration> parseDuration(std::string_view text);

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  // Each declaration sets the bound variable to its default and remembers the help text.
  void String(std::string name, std::string* target, std::string def, std::string help);
  void Bool(std::string name, bool* target, bool def, std::string help);
  void Int(std::string name, int64_t* target, int64_t def, std::string help);
  void Int64(std::string name, int64_t* target, int64_t def, std::string help);
  void DurationFlag(std::string name, Duration* target, Duration def, std::string help);

  // Parses flags from the front of `args` and stops at the first argument that is not a flag, or
  // at a lone "--" (which is left in the remainder). Returns the arguments not consumed.
  [[nodiscard]] Result<std::vector<std::string>> Parse(std::span<const std::string> args);

  const std::string& name() const { return name_; }
  // Whether the command line gave flag `name` (as opposed to its default standing).
  bool WasSet(const std::string& name) const { return given_.contains(name); }
  bool empty() const { return flags_.empty(); }

  struct Info {
    std::string name;
    std::string help;
    bool isBool = false;  // a switch, which takes no value of its own
  };
  // Declared flags in ascending order of name.
  std::vector<Info> Flags() const;

 private:
  struct Flag {
    std::string help;
    bool isBool = false;
    // Sets the value from text; the error's text is "parse error" or "value out of range".
    std::function<Status(std::string_view)> set;
  };
  std::string name_;
  std::map<std::string, Flag> flags_;
  std::set<std::string> given_;
};

}  // namespace nolt::cli
