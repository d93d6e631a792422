/*
 * Tells whether a descriptor is a console, and reads a line from one while EchoOff holds echo off.
 * EchoOff shares the old mode with the Ctrl-C handler, which can run while the read blocks.
 */
#include "platform/terminal.h"

#include <windows.h>

#include <io.h>
#include <iterator>

#include "platform/win32.h"

namespace nolt::platform {
namespace {

HANDLE consoleOf(int fd) {
  const intptr_t h = _get_osfhandle(fd);
  if (h == -1) return nullptr;
  return reinterpret_cast<HANDLE>(h);
}

// Turns echo off for its lifetime; the Ctrl-C handler knows the mode to put back meanwhile.
class EchoOff {
 public:
  explicit EchoOff(HANDLE console) : console_(console) {}
  Status Start() {
    if (!GetConsoleMode(console_, &saved_)) return failure(windowsError(GetLastError()));
    // Registered before the mode changes, so an interrupt between the two calls already finds what
    // to restore.
    win32::setConsoleModeToRestore(console_, saved_);
    // Line input holds the read until Enter; processed input keeps Ctrl-C an interrupt instead of
    // a typed character.
    const DWORD masked = (saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                         ENABLE_PROCESSED_INPUT;
    if (!SetConsoleMode(console_, masked)) {
      // Saved first, as the next call could overwrite the last error.
      const DWORD code = GetLastError();
      win32::setConsoleModeToRestore(nullptr, 0);
      return failure(windowsError(code));
    }
    active_ = true;
    return {};
  }
  ~EchoOff() {
    if (!active_) return;
    SetConsoleMode(console_, saved_);
    win32::setConsoleModeToRestore(nullptr, 0);
  }

 private:
  HANDLE console_;
  DWORD saved_ = 0;
  bool active_ = false;
};

}  // namespace

bool isTerminal(int fd) {
  DWORD mode = 0;
  HANDLE h = consoleOf(fd);
  // GetConsoleMode fails on files, pipes and NUL.
  return h != nullptr && GetConsoleMode(h, &mode) != 0;
}

Result<std::string> readLineNoEcho(int fd) {
  HANDLE console = consoleOf(fd);
  if (console == nullptr) return failure(windowsError(ERROR_INVALID_HANDLE));
  EchoOff echo(console);
  if (auto st = echo.Start(); !st) return failure(st.error());
  // Read as UTF-16 and converted, so a password is the same bytes whatever the console's
  // input code page.
  std::wstring line;
  wchar_t buf[256];
  for (;;) {
    DWORD n = 0;
    if (!ReadConsoleW(console, buf, static_cast<DWORD>(std::size(buf)), &n, nullptr)) {
      return failure(windowsError(GetLastError()));
    }
    if (n == 0) break;
    line.append(buf, n);
    if (line.find(L'\n') != std::wstring::npos) break;
    // Tested after each piece of at most 256 units, so the line never exceeds 4096 + 256 = 4352.
    if (line.size() > 4096) break;
  }
  // Enter arrives as "\r\n": the cut drops '\n', the next step '\r'.
  if (auto nl = line.find(L'\n'); nl != std::wstring::npos) line.resize(nl);
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return toUtf8(line);
}

}  // namespace nolt::platform
