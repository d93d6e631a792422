#include "platform/dirs.h"

#include <cstdlib>

namespace nolt::platform {

Result<std::filesystem::path> userConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    std::filesystem::path dir(xdg);
    if (!dir.is_absolute()) return failure(Error("path in $XDG_CONFIG_HOME is relative"));
    return dir;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return failure(Error("neither $XDG_CONFIG_HOME nor $HOME are defined"));
  }
  return std::filesystem::path(home) / ".config";
}

}  // namespace nolt::platform
