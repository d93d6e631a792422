#include "platform/terminal.h"

#include <windows.h>

#include <io.h>
#include <algorithm>
#include <iterator>
#include <string>

#include "platform/win32.h"
#include "util/utf8.h"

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

// Collects the program's UTF-8 and hands the console whole lines as UTF-16. Nothing is lost on
// a full buffer: it is written out up to its last complete character.
class ConsoleBuf : public std::streambuf {
 public:
  explicit ConsoleBuf(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    const std::size_t nl = pending_.rfind('\n');
    bool ok = true;
    if (nl != std::string::npos) {
      ok = writeOut(nl + 1);
    } else if (pending_.size() >= kLimit) {
      ok = writeOut(completeEnd());
    }
    return ok ? n : 0;
  }

  int sync() override { return writeOut(completeEnd()) ? 0 : -1; }

 private:
  static constexpr std::size_t kLimit = 16 * 1024;

  // Where the pending bytes end at a character boundary: a lead byte near the end whose
  // sequence has not fully arrived waits for the rest.
  std::size_t completeEnd() const {
    const std::size_t size = pending_.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
      const auto b = static_cast<unsigned char>(pending_[size - back]);
      if ((b & 0xC0) == 0x80) continue;
      const std::size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      return want > back && b < 0xF8 ? size - back : size;
    }
    return size;
  }

  // Writes the first `n` pending bytes as UTF-16 and drops them, written or not, so one failed
  // write does not repeat.
  bool writeOut(std::size_t n) {
    if (n == 0) return true;
    const std::string_view text(pending_.data(), n);
    std::wstring wide;
    wide.reserve(n);
    for (std::size_t i = 0; i < text.size();) {
      const utf8::Rune r = utf8::decode(text, i);
      i += r.width;
      if (r.value >= 0x10000) {
        const char32_t v = r.value - 0x10000;
        wide.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
        wide.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
      } else {
        wide.push_back(static_cast<wchar_t>(r.value));
      }
    }
    pending_.erase(0, n);
    for (std::size_t done = 0; done < wide.size();) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      DWORD written = 0;
      if (!WriteConsoleW(console_, wide.data() + done, chunk, &written, nullptr) || written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  HANDLE console_;
  std::string pending_;
};

}  // namespace

std::unique_ptr<std::streambuf> consoleWriter(int fd) {
  if (!isTerminal(fd)) return nullptr;
  return std::make_unique<ConsoleBuf>(consoleOf(fd));
}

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
