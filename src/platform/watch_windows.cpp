// The watch on Windows: ReadDirectoryChangesW on the folder, overlapped so that waiting for the
// writes to settle is a timed wait on its event.
#include "platform/watch.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/win32.h"

namespace nolt::platform {

struct FileWatch::State {
  HANDLE dir = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED ov{};
  bool pending = false;
  std::wstring name;
  alignas(DWORD) unsigned char buf[16384];

  ~State() {
    if (pending) {
      // The system writes into buf until the read is done: wait for it before buf goes.
      CancelIoEx(dir, &ov);
      DWORD ignored = 0;
      GetOverlappedResult(dir, &ov, &ignored, TRUE);
    }
    if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
    if (event != nullptr) CloseHandle(event);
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

FileWatch::FileWatch(std::unique_ptr<State> state) : s_(std::move(state)) {}
FileWatch::FileWatch(FileWatch&&) noexcept = default;
FileWatch& FileWatch::operator=(FileWatch&&) noexcept = default;
FileWatch::~FileWatch() = default;

Result<FileWatch> FileWatch::open(const std::filesystem::path& file) {
  auto s = std::make_unique<State>();
  s->name = file.filename().native();
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = L".";
  s->dir = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (s->dir == INVALID_HANDLE_VALUE) return failure(windowsError(GetLastError()));
  s->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (s->event == nullptr) return failure(windowsError(GetLastError()));
  if (!s->arm()) return failure(windowsError(GetLastError()));
  return FileWatch(std::move(s));
}

namespace {

// Whether the records in `buf` name `name`; names compare as the file system does, case aside.
bool namesFile(const unsigned char* buf, DWORD size, const std::wstring& name) {
  for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= size;) {
    FILE_NOTIFY_INFORMATION info;
    std::memcpy(&info, buf + at, sizeof info);
    const DWORD nameAt = at + offsetof(FILE_NOTIFY_INFORMATION, FileName);
    if (nameAt + info.FileNameLength > size) break;
    std::wstring entry(info.FileNameLength / sizeof(wchar_t), L'\0');
    std::memcpy(entry.data(), buf + nameAt, entry.size() * sizeof(wchar_t));
    if (CompareStringOrdinal(entry.data(), static_cast<int>(entry.size()), name.data(),
                             static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
    if (info.NextEntryOffset == 0) break;
    at += info.NextEntryOffset;
  }
  return false;
}

// What a read on a folder that was removed (or is being removed) fails with.
bool folderGone(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_DELETE_PENDING;
}

}  // namespace

Status FileWatch::next(std::chrono::milliseconds settle) {
  State& s = *s_;
  bool changed = false;
  for (;;) {
    if (!s.pending && !s.arm()) {
      const DWORD code = GetLastError();
      if (folderGone(code)) {
        return failure(Error("the folder was removed or moved"));
      }
      return failure(windowsError(code));
    }
    const DWORD waited =
        WaitForSingleObject(s.event, changed ? static_cast<DWORD>(settle.count()) : INFINITE);
    if (waited == WAIT_TIMEOUT) return {};
    if (waited != WAIT_OBJECT_0) return failure(windowsError(GetLastError()));
    DWORD size = 0;
    const bool done = GetOverlappedResult(s.dir, &s.ov, &size, FALSE);
    s.pending = false;
    if (!done) {
      const DWORD code = GetLastError();
      if (folderGone(code)) {
        return failure(Error("the folder was removed or moved"));
      }
      return failure(windowsError(code));
    }
    // No records at all: more changes came than the buffer holds, so any may have been the file.
    if (size == 0 || namesFile(s.buf, size, s.name)) changed = true;
  }
}

}  // namespace nolt::platform
