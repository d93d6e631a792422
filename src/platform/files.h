// File-system operations with permission bits, as the session and settings files need them.
// Every error's text is the system's reason alone; callers add the operation and the path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::platform {

// Creates or truncates `path` and writes all of `data`; `mode` applies to a new file.
[[nodiscard]] Status writeFile(const std::filesystem::path& path, std::string_view data,
                               unsigned mode);

// Writes `data` to a file that is created afresh with exactly `mode`: whatever stood at `path`
// before (a file, or a link planted there) is removed first and never followed.
[[nodiscard]] Status writeFreshFile(const std::filesystem::path& path, std::string_view data,
                                    unsigned mode);

// Creates `dir` and any missing parents with `mode`; an existing directory is fine.
[[nodiscard]] Status makeDirs(const std::filesystem::path& dir, unsigned mode);

// Atomically replaces `to` with `from`.
[[nodiscard]] Status renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path`; a missing file is not an error.
[[nodiscard]] Status removeFile(const std::filesystem::path& path);

// The whole file, or nullopt when it does not exist. At most `limit` bytes are read; a longer
// file is an error rather than silently cut.
[[nodiscard]] Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path,
                                                                  std::size_t limit);

// Reads from `fd` until its end or until `limit` bytes arrived; the rest is left unread.
[[nodiscard]] Result<std::string> readUpTo(int fd, std::size_t limit);

}  // namespace nolt::platform
