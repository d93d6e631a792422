// The portal page's verdict markers found by the direct scan must be exactly those a regular
// expression engine finds with the marker's pattern, on any page.
//
// The pattern's white space is the class HTML and the RE2 syntax the pattern was written in
// both mean by \s (space, tab, line feed, form feed, carriage return); std::regex's \s would add
// the vertical tab, so the class is spelled out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "api/verdict.h"

namespace {

// libstdc++'s matcher recurses once per character it repeats; longer pages are scanned but not
// compared, so the oracle itself cannot run out of stack.
constexpr std::size_t kOracleBytes = 1 << 14;

std::vector<std::string> oracle(const std::string& page) {
  static const std::regex marker(
      "class=\"verdict[ \\t\\n\\f\\r]+verdict-(valid|superseded|mismatch|unavailable|notfound)\\b");
  std::vector<std::string> words;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), marker);
       it != std::sregex_iterator(); ++it) {
    words.push_back((*it)[1].str());
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> found = nolt::api::verdictMarkers(page);
  auto verdict = nolt::api::parseVerdict(page);
  if (verdict.has_value() != (found.size() == 1)) std::abort();
  if (verdict && *verdict != found.front()) std::abort();
  if (size <= kOracleBytes && found != oracle(page)) std::abort();
  return 0;
}
