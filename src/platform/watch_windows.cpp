// The watch on Windows: ReadDirectoryChangesW on the folders of the names watched, overlapped so
// that waiting for a save to finish is a timed wait on their events. Windows says nothing when a
// writer closes a file, so a save is taken as finished once the file can be opened with writers
// shut out: no one holds it open for writing any longer.
#include "platform/watch.h"

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/watch_links.h"
#include "platform/win32.h"

namespace nolt::platform {
namespace {

using Clock = std::chrono::steady_clock;

// One folder watched, with the read of its changes that is under way.
struct Folder {
  std::filesystem::path path;
  HANDLE dir = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED ov{};
  bool pending = false;
  alignas(DWORD) unsigned char buf[16384];

  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (pending) {
      // The system writes into buf until the read is done: wait for it before buf goes.
      CancelIoEx(dir, &ov);
      DWORD ignored = 0;
      GetOverlappedResult(dir, &ov, &ignored, TRUE);
    }
    if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
    if (event != nullptr) CloseHandle(event);
  }

  // Opens the folder and starts the first read; the system's code on failure.
  DWORD open(const std::filesystem::path& at) {
    path = at;
    dir = CreateFileW(at.c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return GetLastError();
    event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return GetLastError();
    if (!arm()) return GetLastError();
    return ERROR_SUCCESS;
  }

  bool arm() {
    ResetEvent(event);
    ov = OVERLAPPED{};
    ov.hEvent = event;
    constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                              FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_CREATION |
                              FILE_NOTIFY_CHANGE_ATTRIBUTES;
    pending = ReadDirectoryChangesW(dir, buf, sizeof buf, FALSE, kFilter, nullptr, &ov, nullptr);
    return pending;
  }
};

// One name of the chain, in folder `folder`.
struct Name {
  const Folder* folder;
  std::wstring name;
  bool link;  // a link on the way to the file, not the file read
};

bool sameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// What a read on a folder that was removed (or is being removed) fails with.
bool folderGone(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_DELETE_PENDING;
}

}  // namespace

struct FileWatch::State {
  std::filesystem::path file;  // as given
  // The folder of `file` itself first.
  std::vector<std::unique_ptr<Folder>> folders;
  std::vector<std::filesystem::path> chain;
  std::vector<Name> names;

  // Watches the folder of each name on the chain as it stands now and stops watching the
  // folders no longer on it. Fails only when the folder of `file` cannot be watched.
  Status follow() {
    chain = watch::linkChain(file);
    std::vector<std::unique_ptr<Folder>> kept;
    std::vector<Name> now;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      std::filesystem::path dir = chain[i].parent_path();
      if (dir.empty()) dir = L".";
      Folder* folder = nullptr;
      for (auto& f : kept) {
        if (f && sameName(f->path.native(), dir.native())) folder = f.get();
      }
      for (auto& f : folders) {
        if (folder == nullptr && f && sameName(f->path.native(), dir.native())) {
          folder = f.get();
          kept.push_back(std::move(f));
        }
      }
      if (folder == nullptr) {
        auto fresh = std::make_unique<Folder>();
        if (const DWORD code = fresh->open(dir); code != ERROR_SUCCESS) {
          if (i == 0) return failure(windowsError(code));
          continue;
        }
        folder = fresh.get();
        kept.push_back(std::move(fresh));
      }
      now.push_back({folder, chain[i].filename().native(), i + 1 < chain.size()});
    }
    folders = std::move(kept);
    names = std::move(now);
    return {};
  }

  const Name* find(const Folder* folder, const std::wstring& name) const {
    for (const Name& n : names) {
      if (n.folder == folder && sameName(n.name, name)) return &n;
    }
    return nullptr;
  }
};

FileWatch::FileWatch(std::unique_ptr<State> state) : s_(std::move(state)) {}
FileWatch::FileWatch(FileWatch&&) noexcept = default;
FileWatch& FileWatch::operator=(FileWatch&&) noexcept = default;
FileWatch::~FileWatch() = default;

Result<FileWatch> FileWatch::open(const std::filesystem::path& file) {
  auto s = std::make_unique<State>();
  s->file = file;
  if (auto st = s->follow(); !st) return failure(st.error());
  return FileWatch(std::move(s));
}

namespace {

// What the records so far say about the file.
struct Progress {
  std::size_t news = 0;  // records about the file so far
  bool relink = false;   // a name on the chain changed: follow it anew
};

// Reads the records in `buf` (from `folder`) into `p`.
void readRecords(const FileWatch::State& s, const Folder& folder, DWORD size, Progress& p) {
  for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= size;) {
    FILE_NOTIFY_INFORMATION info;
    std::memcpy(&info, folder.buf + at, sizeof info);
    const DWORD nameAt = at + offsetof(FILE_NOTIFY_INFORMATION, FileName);
    if (nameAt + info.FileNameLength > size) break;
    std::wstring entry(info.FileNameLength / sizeof(wchar_t), L'\0');
    std::memcpy(entry.data(), folder.buf + nameAt, entry.size() * sizeof(wchar_t));
    if (const Name* name = s.find(&folder, entry)) {
      // Any change to a name on the chain may have made it a link, or another link.
      if (name->link || info.Action != FILE_ACTION_MODIFIED) p.relink = true;
      if (!name->link) ++p.news;
    }
    if (info.NextEntryOffset == 0) break;
    at += info.NextEntryOffset;
  }
}

enum class Probe { free, held, missing };

// Whether a writer still holds the file open: opening it while shutting writers out fails then.
Probe probe(const std::filesystem::path& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return Probe::free;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return Probe::held;
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Probe::missing;
  // Anything else the render that follows reports better.
  return Probe::free;
}

}  // namespace

Status FileWatch::next() {
  State& s = *s_;
  Progress p;
  std::optional<Clock::time_point> lastNews;
  std::optional<Clock::time_point> deadline;
  for (;;) {
    const std::size_t before = p.news;
    // Every folder has a read under way; the folder of the file itself must.
    for (std::size_t i = 0; i < s.folders.size(); ++i) {
      Folder& f = *s.folders[i];
      if (f.pending || f.arm()) continue;
      const DWORD code = GetLastError();
      if (i == 0) {
        if (folderGone(code)) return failure(Error("the folder was removed or moved"));
        return failure(windowsError(code));
      }
      // A folder further on the chain went: so did the file, or a link on the way to it.
      ++p.news;
      p.relink = true;
    }
    if (p.relink) {
      p.relink = false;
      const std::vector<std::filesystem::path> chain = s.chain;
      if (auto st = s.follow(); !st) return failure(st.error());
      if (s.chain != chain) ++p.news;
    }
    if (p.news == before) {
      std::vector<HANDLE> events;
      for (const auto& f : s.folders)
        events.push_back(f->event);
      DWORD timeout = INFINITE;
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timeout = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
      }
      const DWORD waited =
          WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, timeout);
      if (waited == WAIT_TIMEOUT) {
        if (!deadline) continue;
        const bool overdue = Clock::now() - *lastNews >= watch::kUnfinished;
        switch (probe(s.chain.back())) {
          case Probe::free:
            return {};
          case Probe::held:
            if (overdue) return {};
            deadline = Clock::now() + watch::kSettle;
            break;
          case Probe::missing:
            // Removed, perhaps to be written anew: given time to come back.
            if (overdue) return {};
            deadline = *lastNews + watch::kUnfinished;
            break;
        }
        continue;
      }
      if (waited >= WAIT_OBJECT_0 + events.size()) return failure(windowsError(GetLastError()));
      const std::size_t index = waited - WAIT_OBJECT_0;
      Folder& f = *s.folders[index];
      DWORD size = 0;
      const bool done = GetOverlappedResult(f.dir, &f.ov, &size, FALSE);
      f.pending = false;
      if (!done) {
        const DWORD code = GetLastError();
        if (index == 0) {
          if (folderGone(code)) return failure(Error("the folder was removed or moved"));
          return failure(windowsError(code));
        }
        ++p.news;
        p.relink = true;
      } else if (size == 0) {
        // More changes came than the buffer holds, so any may have been the file.
        ++p.news;
        p.relink = true;
      } else {
        readRecords(s, f, size, p);
      }
    }
    // Only news of the file moves the deadline; a busy neighbour in the folder does not.
    if (p.news > before) {
      lastNews = Clock::now();
      deadline = *lastNews + watch::kSettle;
    }
  }
}

}  // namespace nolt::platform
