/*
 * Reads, writes and removes secrets as generic credentials through the wide-character Credential
 * Manager calls. All three operations build the same "service:user" target, so an entry written
 * here is found again by the other two. Text that cannot be converted and system errors come back
 * as failures that name the target, while a missing entry counts as a normal result.
 */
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
    // Fetched at once, since later calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return failure(
        wrap(windowsError(code), fmt::format("credential store: read {}", quote(target))));
  }
  // Copied by size because the blob carries no terminator, and before CredFree releases it.
  std::string secret(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
  CredFree(cred);
  return std::optional<std::string>(std::move(secret));
}

// Tells that the platform has a store, without probing it; a write can still fail.
bool hasCredentialStore() {
  return true;
}

Status writeCredential(std::string_view service, std::string_view user, std::string_view secret,
                       std::string_view label) {
  const std::string target = std::string(service) + ":" + std::string(user);
  // Shared by the failures below; it names the target and never the secret.
  const std::string context = fmt::format("credential store: write {}", quote(target));
  // Checked before the cast to DWORD below, which therefore cannot cut the size short.
  if (secret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    return failure(errorf("{}: the secret is {} bytes, more than the {} the store holds", context,
                          secret.size(), CRED_MAX_CREDENTIAL_BLOB_SIZE));
  }
  auto wideTarget = toWide(target);
  if (!wideTarget) return failure(wrap(wideTarget.error(), context));
  auto wideLabel = toWide(label);
  if (!wideLabel) return failure(wrap(wideLabel.error(), context));
  // The structure takes non-const pointers, hence a copy of the secret. It and both wide strings
  // must live until CredWriteW returns.
  std::string blob(secret);
  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = wideTarget->data();
  // An empty label is passed as no user name at all.
  cred.UserName = wideLabel->empty() ? nullptr : wideLabel->data();
  cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  // This machine only: an enterprise-persisted credential would roam with the profile, which is
  // what keeping the token out of the roaming folder avoids.
  cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // With flags 0 an existing entry is replaced whole, its old secret included.
  if (!CredWriteW(&cred, 0)) return failure(wrap(windowsError(GetLastError()), context));
  return {};
}

Status deleteCredential(std::string_view service, std::string_view user) {
  const std::string target = std::string(service) + ":" + std::string(user);
  auto wide = toWide(target);
  if (!wide)
    return failure(wrap(wide.error(), fmt::format("credential store: remove {}", quote(target))));
  if (!CredDeleteW(wide->c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = GetLastError();
    // Already gone is the wanted outcome, so removing twice succeeds.
    if (code == ERROR_NOT_FOUND) return {};
    return failure(
        wrap(windowsError(code), fmt::format("credential store: remove {}", quote(target))));
  }
  return {};
}

}  // namespace nolt::platform
