#include <csignal>
#include <cstddef>
#include <iterator>

#include "platform/interrupt.h"

namespace nolt::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gOld[std::size(kSignals)];

extern "C" void onInterrupt(int sig) {
  recordInterrupt(sig);
}

}  // namespace

// Calls the signal breaks off are restarted (a file being written goes on); the transfer
// library's waits are not, and it looks at the flag between them.
void enterDeferral() {
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &sa, &gOld[i]);
}

void leaveDeferral() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &gOld[i], nullptr);
}

}  // namespace nolt::platform
