/*
 * Resolves the per-user configuration and cache directories from the environment. Both go through
 * xdgDir, which prefers the named variable and otherwise appends a fixed folder to $HOME.
 */
#include "platform/dirs.h"

#include <cstdlib>

namespace nolt::platform {

namespace {

Result<std::filesystem::path> xdgDir(const char* variable, const char* underHome) {
  const char* xdg = std::getenv(variable);
  // An empty value counts as unset and falls through to $HOME, whereas a relative one fails.
  if (xdg != nullptr && *xdg != '\0') {
    std::filesystem::path dir(xdg);
    if (!dir.is_absolute()) return failure(errorf("path in ${} is relative", variable));
    return dir;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return failure(errorf("neither ${} nor $HOME are defined", variable));
  }
  return std::filesystem::path(home) / underHome;
}

}  // namespace

Result<std::filesystem::path> userConfigDir() {
  return xdgDir("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> userCacheDir() {
  return xdgDir("XDG_CACHE_HOME", ".cache");
}

}  // namespace nolt::platform
