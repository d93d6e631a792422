// The file operations on Windows. Permission bits have no meaning here: a file takes the access
// rules of the folder it is created in, and the per-user configuration folder is the user's own,
// so the mode arguments are accepted and left unused.
#include "platform/files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/syserror.h"
#include "platform/win32.h"

namespace nolt::platform {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Closes now, so that a failing close (data not written out) is reported.
  bool close() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

Error lastError() {
  return windowsError(GetLastError());
}

Status writeAllAndClose(Handle& file, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file.get(), data.data() + done, chunk, &written, nullptr)) {
      return failure(lastError());
    }
    done += written;
  }
  if (!FlushFileBuffers(file.get())) return failure(lastError());
  if (!file.close()) return failure(lastError());
  return {};
}

// The longest name a folder entry may have on every file system Windows writes: 255 UTF-16
// units (NTFS, FAT with long names, exFAT, ReFS), and 255 bytes of UTF-8 where the folder is
// served from a Unix file system (a network share, Wine).
constexpr std::size_t kNameLimit = 255;

// How many UTF-16 units of `name` a name that adds `extra` ASCII characters may keep, within both
// limits and never ending inside a surrogate pair.
std::size_t unitsThatFit(const std::wstring& name, std::size_t extra) {
  std::size_t units = 0, bytes = 0;
  while (units < name.size()) {
    const wchar_t c = name[units];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && units + 1 < name.size() &&
                      name[units + 1] >= 0xDC00 && name[units + 1] <= 0xDFFF;
    const std::size_t width = pair ? 2 : 1;
    const std::size_t size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (units + width + extra > kNameLimit || bytes + size + extra > kNameLimit) break;
    units += width;
    bytes += size;
  }
  return units;
}

// A hidden temporary of a name no other run uses, created exclusively (CREATE_NEW never follows
// whatever appears at the name); Ctrl-C removes it until endWrite. A name near the limit gives
// up the end of its copy, so any name that may be written may be written through a temporary.
Result<std::pair<std::filesystem::path, HANDLE>> createTemporary(
    const std::filesystem::path& path) {
  const std::wstring name = path.filename().native();
  DWORD code = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::wstring suffix =
        L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(static_cast<unsigned long long>(now.QuadPart) + attempt);
    const std::size_t keep = unitsThatFit(name, 1 + suffix.size());
    std::filesystem::path tmp = path;
    tmp.replace_filename(L"." + name.substr(0, keep) + suffix);
    HANDLE h = static_cast<HANDLE>(win32::createRemovedOnInterrupt(tmp.native(), CREATE_NEW));
    if (h != INVALID_HANDLE_VALUE) return std::pair{tmp, h};
    code = GetLastError();
    if (code != ERROR_FILE_EXISTS) break;
  }
  return failure(windowsError(code));
}

}  // namespace

// Windows has no FIFOs or device files among the names a user types for a document, so every
// file is written through a temporary and a rename; links are left to the system.
struct FileWriter::State {
  std::filesystem::path target;
  std::filesystem::path tmp;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool committed = false;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!committed && !tmp.empty()) DeleteFileW(tmp.c_str());
    if (!tmp.empty()) win32::endWrite();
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
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && links == Links::Refuse) {
      return failure(Error("the destination is a symbolic link"));
    }
    if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return failure(errnoError(EISDIR));
    // The read-only mark is the user's guard against overwriting the file.
    if ((attrs & FILE_ATTRIBUTE_READONLY) != 0) return failure(errnoError(EACCES));
  }
  s->target = path;
  auto tmp = createTemporary(path);
  if (!tmp) return failure(tmp.error());
  s->tmp = tmp->first;
  s->file = tmp->second;
  return FileWriter(std::move(s));
}

Status FileWriter::commit(std::string_view data) {
  State& s = *s_;
  if (s.committed || s.file == INVALID_HANDLE_VALUE) return failure(errnoError(EBADF));
  Handle file(std::exchange(s.file, INVALID_HANDLE_VALUE));
  if (auto st = writeAllAndClose(file, data); !st) return st;
  if (auto moved = renameFile(s.tmp, s.target); !moved) return moved;
  s.committed = true;
  return {};
}

Status writeFile(const std::filesystem::path& path, std::string_view data, Links links) {
  auto writer = FileWriter::open(path, links);
  if (!writer) return failure(writer.error());
  return writer->commit(data);
}

Status writePrivateFile(const std::filesystem::path& path, std::string_view data, unsigned) {
  // A failure or Ctrl-C removes the temporary and leaves `path` as it was.
  auto tmp = createTemporary(path);
  if (!tmp) return failure(tmp.error());
  struct Done {
    ~Done() { win32::endWrite(); }
  } done;
  Handle file(tmp->second);
  Status st = writeAllAndClose(file, data);
  if (st) st = renameFile(tmp->first, path);
  if (!st) DeleteFileW(tmp->first.c_str());
  return st;
}

bool namesStandardOutput(const std::filesystem::path& path) {
  // CONOUT$ is the console itself; a file the shell redirected to is compared by identity.
  BY_HANDLE_FILE_INFORMATION named{}, out{};
  Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const HANDLE stdOut = GetStdHandle(STD_OUTPUT_HANDLE);
  return file.valid() && stdOut != nullptr && stdOut != INVALID_HANDLE_VALUE &&
         GetFileInformationByHandle(file.get(), &named) &&
         GetFileInformationByHandle(stdOut, &out) &&
         named.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         named.nFileIndexHigh == out.nFileIndexHigh && named.nFileIndexLow == out.nFileIndexLow;
}

Status makeDirs(const std::filesystem::path& dir, unsigned) {
  std::filesystem::path built;
  for (const auto& part : dir) {
    built /= part;
    // The drive ("C:") and root ("\") parts are not directories to create.
    if (!built.has_relative_path()) continue;
    if (!CreateDirectoryW(built.c_str(), nullptr)) {
      const DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) {
        return failure(windowsError(code));
      }
    }
  }
  const DWORD attrs = GetFileAttributesW(dir.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return failure(lastError());
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) return failure(errnoError(ENOTDIR));
  return {};
}

Status renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Replaces an existing file in one step, and returns only once the rename is on disk.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failure(lastError());
  }
  return {};
}

Status removeFile(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      return failure(windowsError(code));
    }
  }
  return {};
}

Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path,
                                                    std::size_t limit) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>();
    }
    return failure(windowsError(code));
  }
  // A console, pipe or device would block or never end; only a regular file is read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return failure(errnoError(EINVAL));
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return failure(errnoError(EISDIR));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buf, sizeof buf, &n, nullptr)) return failure(lastError());
    if (n == 0) break;
    if (data.size() + n > limit) return failure(errnoError(EFBIG));
    data.append(buf, n);
  }
  return std::optional<std::string>(std::move(data));
}

Result<std::string> readUpTo(int fd, std::size_t limit) {
  std::string data;
  char buf[65536];
  while (data.size() < limit) {
    const int n = _read(fd, buf, static_cast<unsigned>(std::min(sizeof buf, limit - data.size())));
    if (n < 0) {
      // A pipe whose writer has gone reads as its end, as on other systems.
      if (errno == EPIPE) break;
      return failure(errnoError(errno));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace nolt::platform
