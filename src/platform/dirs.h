// Where per-user files live.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace nolt::platform {

// The per-user configuration directory: $XDG_CONFIG_HOME, else $HOME/.config (on Windows the
// roaming application-data folder). Fails when none of these is set to an absolute path.
[[nodiscard]] Result<std::filesystem::path> userConfigDir();

// The per-user cache directory: $XDG_CACHE_HOME, else $HOME/.cache (on Windows the local
// application-data folder). Fails when none of these is set to an absolute path.
[[nodiscard]] Result<std::filesystem::path> userCacheDir();

}  // namespace nolt::platform
