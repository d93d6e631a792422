// Interrupts at a point of no return. Ctrl-C ends a command as soon as it arrives, except inside
// a DeferInterrupts: there it is only recorded, and the code inside asks interrupted() where it
// can stop and still say what it leaves behind (a quotation filed without its document). The
// program runs one command on one thread; scopes nest on that thread.
#pragma once

#include "util/error.h"

namespace nolt::platform {

// Payload of an error that ends the run because of an interrupt; the run's exit status is
// 128 + `signal` (130 for Ctrl-C), as a shell reports for a program the signal ended.
struct Interrupted {
  int signal = 0;
};

class DeferInterrupts {
 public:
  DeferInterrupts();
  ~DeferInterrupts();
  DeferInterrupts(const DeferInterrupts&) = delete;
  DeferInterrupts& operator=(const DeferInterrupts&) = delete;
};

// The signal number of the interrupt a DeferInterrupts of this run recorded (SIGINT for Ctrl-C,
// SIGTERM, SIGHUP), 0 when none came. Stays set once recorded. Safe in a signal handler.
int interrupted();

// `err` carrying Interrupted, with the same text, when an interrupt was recorded and the chain
// does not carry one yet; else `err` itself.
Error markInterrupted(const Error& err);

// For the platform's own handlers: whether a DeferInterrupts is alive, and recording `signal`.
// Both safe in a signal handler.
bool deferringInterrupts();
void recordInterrupt(int signal);

}  // namespace nolt::platform
