#include "platform/interrupt.h"

#include <atomic>

namespace nolt::platform {
namespace {

// Lock-free, so a signal handler may read and write them.
std::atomic<int> gDepth{0};
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

// Installing and removing the handlers is the system's part (interrupt_posix.cpp,
// interrupt_windows.cpp); these count the scopes.
void enterDeferral();
void leaveDeferral();

DeferInterrupts::DeferInterrupts() {
  if (gDepth.fetch_add(1) == 0) enterDeferral();
}

DeferInterrupts::~DeferInterrupts() {
  if (gDepth.fetch_sub(1) == 1) leaveDeferral();
}

int interrupted() {
  return gSignal.load();
}

bool deferringInterrupts() {
  return gDepth.load() > 0;
}

void recordInterrupt(int signal) {
  gSignal.store(signal);
}

Error markInterrupted(const Error& err) {
  const int signal = interrupted();
  if (signal == 0 || as<Interrupted>(err) != nullptr) return err;
  return Error::withCauseAndPayload(err.message(), err, Interrupted{signal});
}

}  // namespace nolt::platform
