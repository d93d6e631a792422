// The progress line of a long transfer: bytes done, the total when known, and the rate, kept
// on one line of standard error. Shown only to a person watching: standard error must be a
// terminal, and neither --quiet nor --json given.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "api/transport.h"

namespace nolt::cli {

class app;

// "Downloading 1.5 MB of 12.0 MB (3.2 MB/s)"; without a total "Downloading 1.5 MB (3.2 MB/s)";
// the rate is left out until some time has passed.
std::string progressText(std::string_view verb, int64_t done, int64_t total,
                         std::chrono::nanoseconds elapsed);

class ProgressLine {
 public:
  // `upload` chooses which direction of the exchange is counted.
  ProgressLine(app& a, std::string verb, bool upload);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The function to hand to the transfer; empty when the line is not shown.
  api::ProgressFunc func();
  // Ends the line, so what follows starts on a fresh one.
  void finish();

 private:
  void update(const api::TransferProgress& p);

  app& a_;
  std::string verb_;
  bool upload_;
  bool enabled_;
  bool shown_ = false;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace nolt::cli
