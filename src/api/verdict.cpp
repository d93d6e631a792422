/*
 * Writes the portal's verdict marker and reads it back from a page. parseVerdict takes its list
 * from verdictMarkers, which searches for kOpening and lets markerAt check the rest of each
 * candidate. The scan recognises just the words in kWords, so a word added to the header must be
 * added there too.
 */
#include "api/verdict.h"

#include <fmt/format.h>

#include <array>

namespace nolt::api {
namespace {

constexpr std::string_view kOpening = "class=\"verdict";
constexpr std::string_view kPrefix = "verdict-";
constexpr std::array<std::string_view, 5> kWords = {kValid, kSuperseded, kMismatch, kUnavailable,
                                                    kNotFound};

bool isMarkerSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The length of the marker starting at `at` (which holds kOpening), or 0 when none does.
std::size_t markerAt(std::string_view page, std::size_t at, std::string_view& word) {
  std::size_t i = at + kOpening.size();
  const std::size_t spaceStart = i;
  while (i < page.size() && isMarkerSpace(page[i]))
    ++i;
  // On a page cut off here i equals page.size(), where substr gives an empty view instead of
  // throwing, so the marker simply does not match.
  if (i == spaceStart || page.substr(i, kPrefix.size()) != kPrefix) return 0;
  i += kPrefix.size();
  for (std::string_view w : kWords) {
    if (page.substr(i, w.size()) != w) continue;
    const std::size_t end = i + w.size();
    // "verdict-validity" is refused, while "verdict-valid-x" passes because a hyphen ends the
    // word.
    if (end < page.size() && isWordChar(page[end])) continue;
    word = w;
    return end - at;
  }
  return 0;
}

}  // namespace

std::string verdictMarker(std::string_view word) {
  return fmt::format("{} {}{}\"", kOpening, kPrefix, word);
}

std::vector<std::string> verdictMarkers(std::string_view page) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < page.size()) {
    const std::size_t at = page.find(kOpening, from);
    if (at == std::string_view::npos) break;
    std::string_view word;
    if (std::size_t length = markerAt(page, at, word); length > 0) {
      out.emplace_back(word);
      from = at + length;
    } else {
      from = at + 1;
    }
  }
  return out;
}

Result<std::string> parseVerdict(std::string_view page) {
  std::vector<std::string> found = verdictMarkers(page);
  if (found.empty()) {
    return failure(Error("the portal's page does not carry a verdict this tool recognises"));
  }
  // Markers are counted, not distinct words: a page that says valid twice is refused as well.
  if (found.size() > 1) {
    return failure(
        errorf("the portal's page carries {} verdicts, so none can be trusted", found.size()));
  }
  return std::move(found.front());
}

}  // namespace nolt::api
