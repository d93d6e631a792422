// The watch on Linux: inotify on the folder, events filtered by name.
#include "platform/watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/syserror.h"

namespace nolt::platform {

// Owns the inotify descriptor; closing it also drops the watch, so an early return from open leaks
// nothing.
struct FileWatch::State {
  int fd = -1;
  std::string name;
  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

FileWatch::FileWatch(std::unique_ptr<State> state) : s_(std::move(state)) {}
FileWatch::FileWatch(FileWatch&&) noexcept = default;
FileWatch& FileWatch::operator=(FileWatch&&) noexcept = default;
// Defaulted here, where State is complete, as unique_ptr needs that to delete it.
FileWatch::~FileWatch() = default;

Result<FileWatch> FileWatch::open(const std::filesystem::path& file) {
  auto s = std::make_unique<State>();
  s->name = file.filename().native();
  std::filesystem::path dir = file.parent_path();
  // A bare name such as a.md has no parent part and means the current directory.
  if (dir.empty()) dir = ".";
  // Non-blocking, so drain can read until the queue is empty; the waiting is done by poll in next.
  s->fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (s->fd < 0) return failure(errnoError(errno));
  // IN_ATTRIB too: touching the file is the plain way to ask for another render.
  constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                             IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(s->fd, dir.c_str(), kMask) < 0) return failure(errnoError(errno));
  return FileWatch(std::move(s));
}

namespace {

enum class Seen { nothing, change, gone };

// Reads every queued event; the strongest of them decides.
Result<Seen> drain(int fd, const std::string& name) {
  Seen seen = Seen::nothing;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return seen;
      return failure(errnoError(errno));
    }
    // Records vary in length: a 16-byte header with len 16 puts the next one 32 bytes on.
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event ev;
      std::memcpy(&ev, buf + at, sizeof ev);
      const char* evName = buf + at + sizeof ev;
      at += static_cast<ssize_t>(sizeof ev + ev.len);
      if (at > n) break;
      // Returned at once, since no later event can bring the watch back.
      if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) return Seen::gone;
      // Lost events may have been about the file.
      if (ev.mask & IN_Q_OVERFLOW) seen = Seen::change;
      // The name is padded with NULs that len counts, so strnlen finds its true end.
      if (ev.len > 0 && name == std::string_view(evName, ::strnlen(evName, ev.len))) {
        seen = Seen::change;
      }
    }
  }
}

}  // namespace

Status FileWatch::next(std::chrono::milliseconds settle) {
  bool changed = false;
  for (;;) {
    pollfd p{s_->fd, POLLIN, 0};
    // Waits without limit for the first change, then for settle at a time, starting anew after
    // each wake-up. With settle at 100 ms, writes at 0 and 60 ms end the wait at about 160 ms.
    const int n = ::poll(&p, 1, changed ? static_cast<int>(settle.count()) : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errnoError(errno));
    }
    // Only a timed wait can give 0, so a change has been seen by now.
    if (n == 0) return {};
    auto seen = drain(s_->fd, s_->name);
    if (!seen) return failure(seen.error());
    if (*seen == Seen::gone) return failure(Error("the folder was removed or moved"));
    if (*seen == Seen::change) changed = true;
  }
}

}  // namespace nolt::platform
