// Texts the quotation prints that do not depend on money: lead times, dates and the split of a
// line's description into main text and bullets.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>
#include "util/html.h"

namespace nolt::core {

// "1 Year, 2 Months, 3 Weeks, and 4 Days": each non-zero part with its unit word, singular for
// 1; two parts joined by " and "; "-" when every part is zero.
std::string FormatLeadTime(uint8_t years, uint8_t months, uint8_t weeks, uint8_t days);

// The calendar date of `when` in the machine's local time zone.
std::chrono::year_month_day localDate(std::chrono::system_clock::time_point when);

// "March 05, 2026": English month name, two-digit day, four-digit year.
std::string formatDate(std::chrono::year_month_day date);

struct SplitDescription {
  std::string Main;                  // the main lines joined with one space
  std::vector<std::string> Bullets;  // the texts of the "- " lines, in order
};

// Splits a description on line ends (CRLF or LF), trims each line and drops empty ones. A line
// of two or more characters starting with "- " is a bullet (kept when its text is not empty);
// any other line is main text.
SplitDescription splitDescriptionLines(std::string_view description);

// The main text of a description as HTML: escaped within <div class="desc-main">, or "" when
// there is no main text.
std::string formatDescriptionMain(std::string_view description);

}  // namespace nolt::core
