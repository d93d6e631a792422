// Replacing a file whole: the new bytes go to a temporary file beside the destination, are
// flushed to disk and renamed over it, so a reader, a crash or an interrupt sees either the old
// file or the new one, never a part.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.h"

namespace nolt::platform {

// Writes `data` to `path` with exactly the permission bits `mode`. A symbolic link at `path`
// is replaced, never followed. On failure, and on SIGINT, SIGTERM or SIGHUP during the write,
// the temporary file is removed and `path` is left as it was (the signal then ends the
// process as it would have). Fails with the system's reason.
[[nodiscard]] Status replaceFile(const std::filesystem::path& path, std::string_view data,
                                 unsigned mode);

}  // namespace nolt::platform
