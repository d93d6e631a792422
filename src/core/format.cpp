/*
 * Produces the quotation's lead time, date and description texts from plain values, with no shared
 * state. Dates take two steps: localDate() picks the calendar day in the local time zone and
 * formatDate() spells it out. Descriptions are split once into main text and bullets, and
 * formatDescriptionMain() wraps only the main part.
 */
#include "core/format.h"

#include "util/html.h"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "util/localtime.h"
#include "util/text.h"

namespace nolt::core {
namespace {

std::string leadPart(unsigned n, std::string_view singular, std::string_view plural) {
  return fmt::format("{} {}", n, n == 1 ? singular : plural);
}

}  // namespace

// Zero parts are dropped before joining, so the wording depends on how many remain: 1, 0, 2, 0
// gives "1 Year and 2 Weeks", while 1, 2, 3, 0 gives "1 Year, 2 Months, and 3 Weeks".
std::string FormatLeadTime(uint8_t years, uint8_t months, uint8_t weeks, uint8_t days) {
  std::vector<std::string> parts;
  if (years != 0) parts.push_back(leadPart(years, "Year", "Years"));
  if (months != 0) parts.push_back(leadPart(months, "Month", "Months"));
  if (weeks != 0) parts.push_back(leadPart(weeks, "Week", "Weeks"));
  if (days != 0) parts.push_back(leadPart(days, "Day", "Days"));
  switch (parts.size()) {
    case 0:
      return "-";
    case 1:
      return parts[0];
    case 2:
      return parts[0] + " and " + parts[1];
    default: {
      std::string out;
      for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        out += parts[i] + ", ";
      return out + "and " + parts.back();
    }
  }
}

std::chrono::year_month_day localDate(std::chrono::system_clock::time_point when) {
  const std::tm local = localTime(std::chrono::system_clock::to_time_t(when));
  // std::tm counts years from 1900 and months from 0, so 126 and 2 stand for March 2026.
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::string formatDate(std::chrono::year_month_day date) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  const unsigned month = static_cast<unsigned>(date.month());
  // A year_month_day can hold an invalid month; the check keeps the index inside the table and
  // leaves the name empty instead.
  const std::string_view name = month >= 1 && month <= 12 ? kMonths[month - 1] : "";
  return fmt::format("{} {:02d}, {:04d}", name, static_cast<unsigned>(date.day()),
                     static_cast<int>(date.year()));
}

// For example, "Pump\r\n- steel\n\nwith motor" gives the main text "Pump with motor" and the
// single bullet "steel".
SplitDescription splitDescriptionLines(std::string_view description) {
  SplitDescription out;
  std::vector<std::string_view> mainLines;
  std::size_t start = 0;
  // With <=, an empty description or a final line end yields one last empty line, which is dropped
  // below. Then `start` becomes size + 1 and the loop ends.
  while (start <= description.size()) {
    std::size_t end = description.find('\n', start);
    if (end == std::string_view::npos) end = description.size();
    std::string_view line = description.substr(start, end - start);
    // A CR before the LF belongs to the line end; a lone CR is left to the trim.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trimSpace(line);
    start = end + 1;
    if (line.empty()) continue;
    // The line is already trimmed, so a dash with nothing after it is just "-" and counts as main
    // text.
    if (line.size() >= 2 && line.starts_with("- ")) {
      const std::string_view text = trimSpace(line.substr(2));
      if (!text.empty()) out.Bullets.emplace_back(text);
      continue;
    }
    mainLines.push_back(line);
  }
  for (std::size_t i = 0; i < mainLines.size(); ++i) {
    if (i > 0) out.Main += ' ';
    out.Main += mainLines[i];
  }
  return out;
}

std::string formatDescriptionMain(std::string_view description) {
  const std::string main = splitDescriptionLines(description).Main;
  if (main.empty()) return "";
  // Escaping comes after the split and covers only the text, so the div stays markup.
  return "<div class=\"desc-main\">" + htmlEscape(main) + "</div>";
}

}  // namespace nolt::core
