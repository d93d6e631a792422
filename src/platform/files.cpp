#include "platform/files.h"

#include "platform/interrupt.h"
#include "platform/syserror.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace nolt::platform {
namespace {

Status writeAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errnoError(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Writes all of `data`, sets exactly `mode` (the umask may have taken bits away) and flushes
// the file to disk, so the rename that follows never puts a short file in place.
Status fillAndClose(int fd, std::string_view data, unsigned mode) {
  Status st = writeAll(fd, data);
  if (st && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) st = failure(errnoError(errno));
  if (!st) {
    ::close(fd);
    return st;
  }
  if (::close(fd) != 0) return failure(errnoError(errno));
  return {};
}

// The temporary files being written, for the signal handler to remove: Ctrl-C or a SIGTERM
// while one is pending must not leave it behind. A few may be pending at once (an export holds
// its destination's while it writes a recovery file).
constexpr int kSlots = 4;
char gPending[kSlots][4096];
volatile std::sig_atomic_t gArmed[kSlots] = {};

extern "C" void removePendingAndDie(int sig) {
  // The code that deferred it stops on its own and drops its writers, which remove the files.
  if (deferringInterrupts()) {
    recordInterrupt(sig);
    return;
  }
  for (int i = 0; i < kSlots; ++i) {
    if (gArmed[i]) ::unlink(gPending[i]);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// While any file is pending the handlers are installed (the signal then ends the process as it
// would have); the earlier ones are put back when the last is done. Made and dropped with the
// signals held, so one arriving between a file's creation and this still removes it.
int gPendingCount = 0;
struct sigaction gOldActions[std::size(kSignals)];

class PendingFile {
 public:
  explicit PendingFile(const std::string& path) {
    for (slot_ = 0; slot_ < kSlots && gArmed[slot_]; ++slot_) {
    }
    if (slot_ == kSlots) return;
    std::size_t n = std::min(path.size(), sizeof gPending[0] - 1);
    std::memcpy(gPending[slot_], path.data(), n);
    gPending[slot_][n] = '\0';
    gArmed[slot_] = 1;
    if (gPendingCount++ > 0) return;
    struct sigaction sa {};
    sa.sa_handler = removePendingAndDie;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &sa, &gOldActions[i]);
  }
  ~PendingFile() {
    if (slot_ == kSlots) return;
    gArmed[slot_] = 0;
    if (--gPendingCount > 0) return;
    // A file finished while interrupts are deferred leaves this handler, which records them
    // then and, once the deferral ends, dies of them as the default action would: putting the
    // earlier handlers back now would undo the deferral.
    if (deferringInterrupts()) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &gOldActions[i], nullptr);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

 private:
  int slot_ = 0;
};

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kSignals)
      sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The longest name an entry of `dir` may have.
std::size_t nameLimit(const std::filesystem::path& dir) {
  errno = 0;
  const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A hidden name beside `path` for mkstemp; the leading dot keeps an unfinished file out of
// sight. A name near the folder's limit gives up the end of its copy (mkstemp's random part
// keeps it unique), so any name that may be written may be written through a temporary.
std::string temporaryName(const std::filesystem::path& path) {
  constexpr std::string_view kSuffix = ".tmp-XXXXXX";
  std::filesystem::path tmp = path;
  std::string leaf = path.filename().string();
  const std::size_t limit = nameLimit(path.parent_path());
  const std::size_t room = limit > kSuffix.size() + 1 ? limit - kSuffix.size() - 1 : 0;
  if (leaf.size() > room) leaf = std::string(utf8::prefix(leaf, room));
  leaf.insert(0, 1, '.');
  leaf.append(kSuffix);
  tmp.replace_filename(leaf);
  return tmp.string();
}

unsigned currentUmask() {
  // Read by setting it; the program runs this one thread while it writes files.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<unsigned>(mask);
}

// The file the last element of `path` names once its links are followed (the folders on the
// way are left for the system to follow). A link to a missing file gives that file's name.
Result<std::filesystem::path> followLinks(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return failure(errnoError(errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return failure(errnoError(errno));
    if (static_cast<std::size_t>(n) >= target.size()) return failure(errnoError(ENAMETOOLONG));
    target.resize(static_cast<std::size_t>(n));
    std::filesystem::path next(target);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return failure(errnoError(ELOOP));
}

bool systemName(const std::filesystem::path& path) {
  const std::string& s = path.native();
  return s.starts_with("/dev/") || s.starts_with("/proc/");
}

}  // namespace

struct FileWriter::State {
  std::filesystem::path target;
  std::string tmp;  // empty when the target is written in place
  int fd = -1;
  bool regular = false;
  bool existed = false;  // the destination was a regular file when opened
  bool committed = false;
  unsigned mode = 0;
  std::optional<uid_t> owner;
  std::optional<gid_t> group;
  std::optional<PendingFile> pending;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (fd >= 0) ::close(fd);
    SignalsHeld held;
    if (!tmp.empty() && !committed) ::unlink(tmp.c_str());
    pending.reset();
  }
};

FileWriter::FileWriter(std::unique_ptr<State> state) : s_(std::move(state)) {}
FileWriter::FileWriter(FileWriter&&) noexcept = default;
FileWriter& FileWriter::operator=(FileWriter&&) noexcept = default;
FileWriter::~FileWriter() = default;

const std::filesystem::path& FileWriter::target() const {
  return s_->target;
}

Result<FileWriter> FileWriter::open(const std::filesystem::path& path, Links links) {
  auto s = std::make_unique<State>();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && links == Links::Refuse) {
    return failure(Error("the destination is a symbolic link"));
  }
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return failure(errnoError(errno));
  if (exists && S_ISDIR(st.st_mode)) return failure(errnoError(EISDIR));
  // The system's names (/dev/stdout, /proc/self/fd/1) stand for something already open: a
  // pipe, a terminal, or a file a shell redirected to, which a rename would take away from it.
  if (exists && (!S_ISREG(st.st_mode) || systemName(path))) {
    // Opening a FIFO waits for its reader, as any writer to a pipe does.
    s->fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (s->fd < 0) return failure(errnoError(errno));
    s->target = path;
    s->regular = S_ISREG(st.st_mode);
    return FileWriter(std::move(s));
  }
  if (!exists && systemName(path)) return failure(errnoError(ENOENT));
  auto target = followLinks(path);
  if (!target) return failure(target.error());
  s->target = std::move(*target);
  if (exists) {
    // A file marked read-only is the user's own guard against overwriting it; the
    // administrator, whom the system lets write anything, is held to it too.
    if ((st.st_mode & 0222) == 0) return failure(errnoError(EACCES));
    if (::faccessat(AT_FDCWD, s->target.c_str(), W_OK, AT_EACCESS) != 0) {
      return failure(errnoError(errno));
    }
    s->existed = true;
    s->mode = st.st_mode & 0777;
    if (st.st_uid != ::geteuid()) s->owner = st.st_uid;
    if (st.st_gid != ::getegid()) s->group = st.st_gid;
  }
  s->regular = true;
  std::string name = temporaryName(s->target);
  int createErr = 0;
  {
    // mkstemp creates the name exclusively with mode 0600, so no other run shares or removes
    // it.
    SignalsHeld held;
    if (!exists) s->mode = 0666 & ~currentUmask();
    s->fd = ::mkostemp(name.data(), O_CLOEXEC);
    createErr = errno;
    if (s->fd >= 0) {
      s->tmp = name;
      s->pending.emplace(name);
    }
  }
  if (s->fd >= 0) return FileWriter(std::move(s));
  // A folder the user may not add to, holding a file the user may write: rewritten in place,
  // as cp would, since a rename cannot be had.
  if (exists && (createErr == EACCES || createErr == EPERM)) {
    s->fd = ::open(s->target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (s->fd >= 0) return FileWriter(std::move(s));
  }
  return failure(errnoError(createErr));
}

namespace {

// Writes `data` over what `fd` holds and closes it: a regular file is cut only now that its new
// bytes are at hand.
Status rewriteInPlace(int fd, bool regular, std::string_view data) {
  Status st = regular && ::ftruncate(fd, 0) != 0 ? failure(errnoError(errno)) : Status();
  if (st) st = writeAll(fd, data);
  if (st && regular && ::fsync(fd) != 0) st = failure(errnoError(errno));
  if (::close(fd) != 0 && st) st = failure(errnoError(errno));
  return st;
}

}  // namespace

Status FileWriter::commit(std::string_view data) {
  State& s = *s_;
  if (s.committed || s.fd < 0) return failure(errnoError(EBADF));
  const int fd = std::exchange(s.fd, -1);
  if (s.tmp.empty()) {
    Status st = rewriteInPlace(fd, s.regular, data);
    s.committed = st.has_value();
    return st;
  }
  // Only the administrator may give the file back to its owner and group; anyone else writes
  // it as their own, as a copy would.
  if (s.owner || s.group) {
    [[maybe_unused]] int ignored = ::fchown(fd, s.owner.value_or(static_cast<uid_t>(-1)),
                                            s.group.value_or(static_cast<gid_t>(-1)));
  }
  if (auto st = fillAndClose(fd, data, s.mode); !st) return st;
  if (std::rename(s.tmp.c_str(), s.target.c_str()) != 0) {
    const int renameErr = errno;
    // A shared folder with the sticky bit (/tmp, 1777) lets only a file's owner replace it, yet
    // the file may be open to the user's writes: rewritten in place, as in a folder the user
    // may not add to. The temporary goes with the writer.
    if (!s.existed || (renameErr != EPERM && renameErr != EACCES)) {
      return failure(errnoError(renameErr));
    }
    const int in = ::open(s.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (in < 0) return failure(errnoError(renameErr));
    Status st = rewriteInPlace(in, true, data);
    {
      SignalsHeld held;
      ::unlink(s.tmp.c_str());
      s.tmp.clear();
      s.pending.reset();
    }
    s.committed = st.has_value();
    return st;
  }
  SignalsHeld held;
  s.committed = true;
  s.pending.reset();
  return {};
}

Status writeFile(const std::filesystem::path& path, std::string_view data, Links links) {
  auto writer = FileWriter::open(path, links);
  if (!writer) return failure(writer.error());
  return writer->commit(data);
}

Status writePrivateFile(const std::filesystem::path& path, std::string_view data, unsigned mode) {
  std::string name = temporaryName(path);
  int fd = -1;
  int createErr = 0;
  std::optional<PendingFile> pending;
  {
    SignalsHeld held;
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    createErr = errno;
    if (fd >= 0) pending.emplace(name);
  }
  if (fd < 0) return failure(errnoError(createErr));
  auto finish = [&](Status st) {
    SignalsHeld held;
    if (!st) ::unlink(name.c_str());
    pending.reset();
    return st;
  };
  if (auto st = fillAndClose(fd, data, mode); !st) return finish(st);
  if (std::rename(name.c_str(), path.c_str()) != 0) return finish(failure(errnoError(errno)));
  return finish({});
}

bool namesStandardOutput(const std::filesystem::path& path) {
  struct stat named {
  }, out{};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         named.st_dev == out.st_dev && named.st_ino == out.st_ino;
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
