#include "platform/dirs.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32.h"

namespace nolt::platform {

namespace {

// The shell's own answer rather than %APPDATA%: the variable can be unset or stale in a service
// or a scheduled task, while the known folder always names the user's profile.
Result<std::filesystem::path> knownFolder(const KNOWNFOLDERID& id, const char* what) {
  PWSTR dir = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &dir);
  if (FAILED(hr)) {
    CoTaskMemFree(dir);
    return failure(wrap(windowsError(static_cast<unsigned long>(hr)), what));
  }
  std::filesystem::path path(dir);
  CoTaskMemFree(dir);
  if (!path.is_absolute()) return failure(errorf("the {} folder is relative", what));
  return path;
}

}  // namespace

Result<std::filesystem::path> userConfigDir() {
  return knownFolder(FOLDERID_RoamingAppData, "roaming application data");
}

Result<std::filesystem::path> userCacheDir() {
  return knownFolder(FOLDERID_LocalAppData, "local application data");
}

}  // namespace nolt::platform
