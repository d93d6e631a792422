#include "platform/terminal.h"

#include "platform/syserror.h"

#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace nolt::platform {
namespace {

// The settings to put back if a signal arrives while echo is off. Only one masked read runs at
// a time in this single-threaded program, so plain statics are enough.
volatile sig_atomic_t gRestoreFd = -1;
struct termios gSaved;

void restoreAndReraise(int sig) {
  if (gRestoreFd >= 0) tcsetattr(gRestoreFd, TCSANOW, &gSaved);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Turns echo off for its lifetime and installs handlers that put it back on an interrupt.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {}
  Status Start() {
    if (tcgetattr(fd_, &saved_) != 0) return failure(errnoError(errno));
    gSaved = saved_;
    gRestoreFd = fd_;
    struct sigaction sa {};
    sa.sa_handler = restoreAndReraise;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignals; ++i)
      sigaction(kSignalList[i], &sa, &old_[i]);
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    raw.c_lflag |= ICANON | ECHONL;
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
      int err = errno;
      Stop();
      return failure(errnoError(err));
    }
    active_ = true;
    return {};
  }
  ~EchoOff() { Stop(); }

 private:
  static constexpr int kSignals = 4;
  static constexpr int kSignalList[kSignals] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  void Stop() {
    if (gRestoreFd < 0) return;
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
    active_ = false;
    for (int i = 0; i < kSignals; ++i)
      sigaction(kSignalList[i], &old_[i], nullptr);
    gRestoreFd = -1;
  }

  int fd_;
  bool active_ = false;
  struct termios saved_ {};
  struct sigaction old_[kSignals] {};
};

}  // namespace

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

Result<std::string> readLineNoEcho(int fd) {
  EchoOff echo(fd);
  if (auto st = echo.Start(); !st) return failure(st.error());
  std::string line;
  char c;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errnoError(errno));
    }
    if (n == 0 || c == '\n') break;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::unique_ptr<std::streambuf> consoleWriter(int) {
  return nullptr;
}

}  // namespace nolt::platform
