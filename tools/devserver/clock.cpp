/*
 * Reads the system clock and formats times in UTC; gmtime_r fills a local tm, so threads can
 * format at once.
 */
#include "clock.h"

#include <ctime>

#include <fmt/format.h>

namespace nolt::devserver {

Clock systemClock() {
  return [] { return std::chrono::system_clock::now(); };
}

std::string formatTime(TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace nolt::devserver
