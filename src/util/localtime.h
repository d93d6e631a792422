// The local calendar fields of a moment: the C library's thread-safe call is spelled
// differently on Windows.
#pragma once

#include <ctime>

namespace nolt {

inline std::tm localTime(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

}  // namespace nolt
