#include "platform/credstore.h"

#ifdef _WIN32
#include <wincred.h>
#include <windows.h>
#endif

namespace nolt::platform {

#ifdef _WIN32

Result<std::optional<std::string>> readCredential(std::string_view service, std::string_view user) {
  const std::string target = std::string(service) + ":" + std::string(user);
  PCREDENTIALA cred = nullptr;
  if (!CredReadA(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return failure(errorf("credential store: read {}: error {}", target, code));
  }
  std::string secret(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
  CredFree(cred);
  return std::optional<std::string>(std::move(secret));
}

#else

// No credential store is linked on this platform: the command line keeps its token in its own
// session file, so an absent entry is the honest answer.
Result<std::optional<std::string>> readCredential(std::string_view, std::string_view) {
  return std::optional<std::string>();
}

#endif

}  // namespace nolt::platform
