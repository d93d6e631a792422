/*
 * Finds the per-user configuration directory from environment variables, with the platform chosen
 * at compile time. An empty variable counts as unset.
 */
#include "platform/dirs.h"

#include <cstdlib>

namespace nolt::platform {

Result<std::filesystem::path> userConfigDir() {
#ifdef _WIN32
  const char* appData = std::getenv("APPDATA");
  if (appData == nullptr || *appData == '\0') return failure(Error("%AppData% is not defined"));
  return std::filesystem::path(appData);
#else
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    std::filesystem::path dir(xdg);
    // A relative path is an error here and does not fall back to $HOME.
    if (!dir.is_absolute()) return failure(Error("path in $XDG_CONFIG_HOME is relative"));
    return dir;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return failure(Error("neither $XDG_CONFIG_HOME nor $HOME are defined"));
  }
  return std::filesystem::path(home) / ".config";
#endif
}

}  // namespace nolt::platform
