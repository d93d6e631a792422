/*
 * Creates a temporary file, gives it its mode, writes, syncs and closes it, then renames it over
 * the destination. Meanwhile PendingFile keeps the temporary name in a static buffer, because a
 * signal handler receives little more than the signal number. One buffer and one flag serve the
 * whole process, so calls must not overlap.
 */
#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/syserror.h"

namespace nolt::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file being written, for the signal handler to remove. Only one file is written
// at a time in this single-threaded program.
char gPending[4096];
std::atomic<bool> gArmed{false};

extern "C" void removePendingAndDie(int sig) {
  if (gArmed.load()) ::unlink(gPending);
  // The signal is blocked while its handler runs, so the raised one takes the default action once
  // this returns.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Installs the handlers for the guard's lifetime and puts the previous ones back after.
class PendingFile {
 public:
  explicit PendingFile(const std::string& path) {
    std::size_t n = std::min(path.size(), sizeof gPending - 1);
    std::memcpy(gPending, path.data(), n);
    gPending[n] = '\0';
    gArmed.store(true);
    struct sigaction sa {};
    sa.sa_handler = removePendingAndDie;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &sa, &old_[i]);
  }
  ~PendingFile() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &old_[i], nullptr);
    gArmed.store(false);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

 private:
  struct sigaction old_[std::size(kSignals)]{};
};

// A write may take only part: if 4 of 10 bytes go out, the next call starts at byte 4 with 6 left.
Status writeAll(int fd, std::string_view data) {
  for (std::size_t done = 0; done < data.size();) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errnoError(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Status replaceFile(const std::filesystem::path& path, std::string_view data, unsigned mode) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // For out/a.pdf this is out/.a.pdf.XXXXXX, in the same folder because rename cannot cross file
  // systems.
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  PendingFile pending(temp);
  int fd = ::mkstemp(temp.data());  // O_EXCL, 0600: never an existing file or a link
  if (fd < 0) return failure(errnoError(errno));
  // mkstemp has replaced the X's in temp, so the handler's copy is refreshed to name the real
  // file.
  std::memcpy(gPending, temp.data(), std::min(temp.size() + 1, sizeof gPending));
  // Takes the error number by value, before close and unlink can change errno.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return failure(errnoError(err));
  };
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (auto st = writeAll(fd, data); !st) {
    const auto* sys = as<SystemError>(st.error());
    return fail(sys ? sys->code : EIO);
  }
  if (::fsync(fd) != 0) return fail(errno);
  // Not through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failure(errnoError(err));
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failure(errnoError(err));
  }
  return {};
}

}  // namespace nolt::platform
