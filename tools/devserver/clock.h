// Time as the server sees it; injected so that expiry can be tested without waiting.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace nolt::devserver {

using TimePoint = std::chrono::system_clock::time_point;
using Clock = std::function<TimePoint()>;

// The real wall clock.
Clock systemClock();

// RFC 3339 in UTC with whole seconds: "2026-12-14T06:40:00Z".
std::string formatTime(TimePoint t);

}  // namespace nolt::devserver
