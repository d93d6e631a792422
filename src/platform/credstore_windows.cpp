#include "platform/credstore.h"

#include <windows.h>

#include <wincred.h>

#include "platform/win32.h"
#include "util/quote.h"

namespace nolt::platform {

// A generic credential of the Credential Manager whose target name is "service:user"; its blob
// holds the secret's bytes as stored.
Result<std::optional<std::string>> readCredential(std::string_view service, std::string_view user) {
  const std::string target = std::string(service) + ":" + std::string(user);
  auto wide = toWide(target);
  if (!wide)
    return failure(wrap(wide.error(), fmt::format("credential store: read {}", quote(target))));
  PCREDENTIALW cred = nullptr;
  if (!CredReadW(wide->c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return failure(
        wrap(windowsError(code), fmt::format("credential store: read {}", quote(target))));
  }
  std::string secret(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
  CredFree(cred);
  return std::optional<std::string>(std::move(secret));
}

}  // namespace nolt::platform
