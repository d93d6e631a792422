#include "platform/files.h"

#include "platform/syserror.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace nolt::platform {
namespace {

// Writes all of `data`, sets exactly `mode` (the umask may have taken bits away) and flushes
// the file to disk, so the rename that follows never puts a short file in place.
Status fillAndClose(int fd, std::string_view data, unsigned mode) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return failure(errnoError(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return failure(errnoError(err));
  }
  if (::close(fd) != 0) return failure(errnoError(errno));
  return {};
}

// The temporary file being written, for the signal handler to remove: Ctrl-C or a SIGTERM in
// the middle of a write must not leave it behind. One file is written at a time.
char gPending[4096];
volatile std::sig_atomic_t gArmed = 0;

extern "C" void removePendingAndDie(int sig) {
  if (gArmed) ::unlink(gPending);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Installs the handlers for its lifetime (the signal then ends the process as it would have)
// and puts the earlier ones back after.
class PendingFile {
 public:
  explicit PendingFile(const std::string& path) {
    std::size_t n = std::min(path.size(), sizeof gPending - 1);
    std::memcpy(gPending, path.data(), n);
    gPending[n] = '\0';
    gArmed = 1;
    struct sigaction sa {};
    sa.sa_handler = removePendingAndDie;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &sa, &old_[i]);
  }
  ~PendingFile() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], &old_[i], nullptr);
    }
    gArmed = 0;
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

 private:
  struct sigaction old_[std::size(kSignals)]{};
};

}  // namespace

Status writeFile(const std::filesystem::path& path, std::string_view data, unsigned mode) {
  // mkstemp creates the name exclusively with mode 0600, so no other run shares or removes it;
  // the leading dot keeps an unfinished file out of sight.
  std::filesystem::path tmp = path;
  std::string leaf = path.filename().string();
  leaf.insert(0, 1, '.');
  leaf.append(".tmp-XXXXXX");
  tmp.replace_filename(leaf);
  std::string name = tmp.string();
  // The signals wait while the file is created and the handlers are armed, so a Ctrl-C at
  // that moment still removes it.
  sigset_t held, previous;
  sigemptyset(&held);
  for (int sig : PendingFile::kSignals)
    sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous);
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  const int createErr = errno;
  std::optional<PendingFile> pending;
  if (fd >= 0) pending.emplace(name);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) return failure(errnoError(createErr));
  if (auto st = fillAndClose(fd, data, mode); !st) {
    ::unlink(name.c_str());
    return st;
  }
  if (std::rename(name.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(name.c_str());
    return failure(errnoError(err));
  }
  return {};
}

Status makeDirs(const std::filesystem::path& dir, unsigned mode) {
  std::filesystem::path built;
  for (const auto& part : dir) {
    built /= part;
    if (::mkdir(built.c_str(), mode) != 0 && errno != EEXIST) return failure(errnoError(errno));
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return failure(errnoError(errno));
  if (!S_ISDIR(st.st_mode)) return failure(errnoError(ENOTDIR));
  return {};
}

Status renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return failure(errnoError(errno));
  return {};
}

Status removeFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure(errnoError(errno));
  return {};
}

Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path,
                                                    std::size_t limit) {
  // Opened without waiting: opening a FIFO for reading would block until a writer came along.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return failure(errnoError(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return failure(errnoError(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return failure(Error("not a regular file"));
  }
  if (static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return failure(errnoError(EFBIG));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return failure(errnoError(err));
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return failure(errnoError(EFBIG));
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(data));
}

Result<std::string> readUpTo(int fd, std::size_t limit) {
  std::string data;
  char buf[65536];
  while (data.size() < limit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - data.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errnoError(errno));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace nolt::platform
