// File-system operations with permission bits, as the session and settings files need them.
// Every error's text is the system's reason alone; callers add the operation and the path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::platform {

// Puts a file holding exactly `data`, with exactly `mode`, at `path`: written to a temporary
// file of its own beside `path` (a unique name, created exclusively), flushed to disk, then
// renamed over `path`. Whatever stood there before (a file, or a link planted there) is replaced,
// never followed; a failure or an interruption leaves `path` as it was, and runs writing the same
// path at once each succeed, the last rename winning.
[[nodiscard]] Status writeFile(const std::filesystem::path& path, std::string_view data,
                               unsigned mode);

// Creates `dir` and any missing parents with `mode`; an existing directory is fine.
[[nodiscard]] Status makeDirs(const std::filesystem::path& dir, unsigned mode);

// Atomically replaces `to` with `from`.
[[nodiscard]] Status renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path`; a missing file is not an error.
[[nodiscard]] Status removeFile(const std::filesystem::path& path);

// The whole file, or nullopt when it does not exist. At most `limit` bytes are read; a longer
// file is an error rather than silently cut. Anything but a regular file (a FIFO, a device, a
// directory) fails with "not a regular file" without waiting on it.
[[nodiscard]] Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path,
                                                                  std::size_t limit);

// Reads from `fd` until its end or until `limit` bytes arrived; the rest is left unread.
[[nodiscard]] Result<std::string> readUpTo(int fd, std::size_t limit);

}  // namespace nolt::platform
