// The verification portal's verdict: how its answer page marks it, and reading it back out. The
// portal (the dev server among them) writes the marker with verdictMarker, so both sides share
// the words and the form.
//
// The portal marks its verdict with class="verdict verdict-WORD", where WORD is valid,
// superseded, mismatch, unavailable or notfound; the page is searched as text, never parsed as
// HTML. A marker is, exactly: class=", the word verdict, one or more of space, tab, line feed,
// form feed or carriage return, the text verdict-, one of the five words, and a word boundary
// (the next character is not a letter, digit or underscore). Matching is case-sensitive. The
// marker is one literal with one repeated character class, so it is found by a direct scan that
// looks at each byte a bounded number of times: linear in the page, with no pattern engine to
// carry into every build of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace nolt::api {

inline constexpr std::string_view kValid = "valid";
inline constexpr std::string_view kSuperseded = "superseded";
inline constexpr std::string_view kMismatch = "mismatch";
inline constexpr std::string_view kUnavailable = "unavailable";
inline constexpr std::string_view kNotFound = "notfound";

// The class attribute that marks `word`: class="verdict verdict-WORD".
std::string verdictMarker(std::string_view word);

// The verdict word of every non-overlapping marker in `page`, in page order.
std::vector<std::string> verdictMarkers(std::string_view page);

// The one verdict of `page`. Fails with "the portal's page does not carry a verdict this tool
// recognises" when there is no marker, and with "the portal's page carries N verdicts, so none
// can be trusted" when there are several.
[[nodiscard]] Result<std::string> parseVerdict(std::string_view page);

}  // namespace nolt::api
