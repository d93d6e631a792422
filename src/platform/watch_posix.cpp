// The watch on Linux: inotify on the folders of the names watched, events filtered by name. The
// close of a file written tells when a save made in place is finished.
#include "platform/watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/syserror.h"
#include "platform/watch_links.h"

namespace nolt::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Reads are not listened for, so the watch's own reading of the file wakes nothing. IN_ATTRIB
// too: touching the file is the plain way to ask for another render.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                           IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFinished = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t kUnderWay = IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
constexpr uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// One name of the chain, in the folder of watch descriptor `wd`.
struct Name {
  int wd;
  std::string name;
  bool link;  // a link on the way to the file, not the file read
};

}  // namespace

struct FileWatch::State {
  int fd = -1;
  std::filesystem::path file;  // as given
  int home = -1;               // the watch of the folder of `file` itself
  std::vector<std::filesystem::path> chain;
  std::vector<Name> names;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (fd >= 0) ::close(fd);
  }

  // Watches the folder of each name on the chain as it stands now and stops watching the
  // folders no longer on it. Fails only when the folder of `file` cannot be watched; a folder
  // further on that cannot (a link to a missing folder) is left out until the chain changes.
  Status follow() {
    chain = watch::linkChain(file);
    std::vector<Name> now;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      std::filesystem::path dir = chain[i].parent_path();
      if (dir.empty()) dir = ".";
      const int wd = ::inotify_add_watch(fd, dir.c_str(), kMask);
      if (wd < 0) {
        if (i == 0) return failure(errnoError(errno));
        continue;
      }
      if (i == 0) home = wd;
      now.push_back({wd, chain[i].filename().native(), i + 1 < chain.size()});
    }
    std::vector<int> dropped;
    for (const Name& old : names) {
      const auto same = [&](const Name& n) { return n.wd == old.wd; };
      // Once per folder: removing a descriptor a second time only fails.
      if (std::none_of(now.begin(), now.end(), same) &&
          std::find(dropped.begin(), dropped.end(), old.wd) == dropped.end()) {
        dropped.push_back(old.wd);
        ::inotify_rm_watch(fd, old.wd);
      }
    }
    names = std::move(now);
    return {};
  }

  const Name* find(int wd, std::string_view name) const {
    for (const Name& n : names) {
      if (n.wd == wd && n.name == name) return &n;
    }
    return nullptr;
  }
  bool watches(int wd) const {
    return std::any_of(names.begin(), names.end(), [&](const Name& n) { return n.wd == wd; });
  }
};

FileWatch::FileWatch(std::unique_ptr<State> state) : s_(std::move(state)) {}
FileWatch::FileWatch(FileWatch&&) noexcept = default;
FileWatch& FileWatch::operator=(FileWatch&&) noexcept = default;
// Defaulted here, where State is complete, as unique_ptr needs that to delete it.
FileWatch::~FileWatch() = default;

Result<FileWatch> FileWatch::open(const std::filesystem::path& file) {
  auto s = std::make_unique<State>();
  s->file = file;
  s->fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (s->fd < 0) return failure(errnoError(errno));
  if (auto st = s->follow(); !st) return failure(st.error());
  return FileWatch(std::move(s));
}

namespace {

// What the events so far say about the file.
struct Progress {
  std::size_t news = 0;     // events about the file so far
  bool unfinished = false;  // the last sign was of a save under way, not of one finished
};

enum class Drained { more, gone };

// Reads every queued event into `p`, in the order they came, and follows the chain anew when a
// name on it changed.
Result<Drained> drain(FileWatch::State& s, Progress& p) {
  alignas(inotify_event) char buf[16384];
  bool relink = false;
  for (;;) {
    const ssize_t n = ::read(s.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return failure(errnoError(errno));
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event ev;
      std::memcpy(&ev, buf + at, sizeof ev);
      const char* evName = buf + at + sizeof ev;
      at += static_cast<ssize_t>(sizeof ev + ev.len);
      if (at > n) break;
      if (ev.mask & IN_Q_OVERFLOW) {
        // Lost events may have been about any name: the writes may still be going on.
        ++p.news;
        p.unfinished = relink = true;
        continue;
      }
      if (ev.mask & kSelfGone) {
        if (ev.wd == s.home) return Drained::gone;
        // A folder further on the chain went: so did the file, or a link on the way to it.
        if (s.watches(ev.wd)) {
          ++p.news;
          p.unfinished = relink = true;
        }
        continue;
      }
      if (ev.len == 0) continue;
      const Name* name = s.find(ev.wd, std::string_view(evName, ::strnlen(evName, ev.len)));
      if (name == nullptr) continue;
      // Any change to a name on the chain may have made it a link, or another link.
      relink = relink || name->link || (ev.mask & (kFinished | kUnderWay)) != 0;
      if (name->link) continue;
      ++p.news;
      if (ev.mask & kFinished) {
        p.unfinished = false;
      } else if (ev.mask & kUnderWay) {
        p.unfinished = true;
      }
    }
  }
  if (relink) {
    const std::vector<std::filesystem::path> before = s.chain;
    if (auto st = s.follow(); !st) return failure(st.error());
    if (s.chain != before) {
      // Another file now: as it stands, whole, unless it is not there yet.
      std::error_code ec;
      ++p.news;
      p.unfinished = !std::filesystem::exists(s.chain.back(), ec);
    }
  }
  return Drained::more;
}

}  // namespace

Status FileWatch::next() {
  Progress p;
  std::optional<Clock::time_point> deadline;
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return {};
      timeout = static_cast<int>(left.count());
    }
    pollfd pfd{s_->fd, POLLIN, 0};
    const int n = ::poll(&pfd, 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errnoError(errno));
    }
    if (n == 0) continue;  // the deadline is checked above
    const std::size_t before = p.news;
    auto drained = drain(*s_, p);
    if (!drained) return failure(drained.error());
    if (*drained == Drained::gone) return failure(Error("the folder was removed or moved"));
    // Only news of the file moves the deadline; a busy neighbour in the folder does not.
    if (p.news > before) {
      deadline = Clock::now() + (p.unfinished ? watch::kUnfinished : watch::kSettle);
    }
  }
}

}  // namespace nolt::platform
