// The files a user names on the command line or the server names for a download: read, looked at
// and written by the platform layer's one policy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::cli {

// Writes `data` to the file the user named, by the platform layer's one policy (see
// platform::FileWriter): atomically for a file, in place for a pipe or device, through a link.
// Fails with "write <path>: <cause>".
[[nodiscard]] Status writeFile(const std::filesystem::path& path, std::string_view data);
// The same for a name given as UTF-8 text (an argument, a name the server chose).
[[nodiscard]] Status writeFile(const std::string& path, std::string_view data);

// The metadata of `path` (links followed) and, for a regular file, its bytes. Fails with
// "read <path>: <cause>": a path that cannot be looked at, a directory or other file that is not
// a regular one (read from, a pipe could block forever), or a file longer than `limit`.
struct FileStatus {
  bool isDirectory = false;
  int64_t size = 0;
};
[[nodiscard]] Result<FileStatus> statFile(const std::filesystem::path& path);
[[nodiscard]] Result<std::string> readRegularFile(const std::filesystem::path& path,
                                                  std::size_t limit);
// The same for names given as UTF-8 text.
[[nodiscard]] Result<FileStatus> statFile(const std::string& path);
[[nodiscard]] Result<std::string> readRegularFile(const std::string& path, std::size_t limit);

// Empty when `name`, a file name the server chose, may be written in the current directory
// without --out: a plain name (valid UTF-8 of at most 255 bytes, no control characters (C0, C1,
// the line and paragraph separators) nor bidirectional controls, not only spaces nor ending with
// one, not starting with a dot or a dash, not a device name such as NUL or CON) of no existing
// file. Otherwise the reason it may not
// ("starts with a dot", "is too long (300 bytes, more than 255)", "already exists", ...).
std::string downloadNameProblem(std::string_view name);

}  // namespace nolt::cli
