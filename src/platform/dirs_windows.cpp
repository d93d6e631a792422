#include "platform/dirs.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32.h"

namespace nolt::platform {

// The shell's own answer rather than %APPDATA%: the variable can be unset or stale in a service
// or a scheduled task, while the known folder always names the user's roaming profile.
Result<std::filesystem::path> userConfigDir() {
  PWSTR dir = nullptr;
  const HRESULT hr =
      SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &dir);
  if (FAILED(hr)) {
    CoTaskMemFree(dir);
    return failure(wrap(windowsError(static_cast<unsigned long>(hr)), "roaming application data"));
  }
  std::filesystem::path path(dir);
  CoTaskMemFree(dir);
  if (!path.is_absolute()) return failure(Error("the roaming application-data folder is relative"));
  return path;
}

}  // namespace nolt::platform
