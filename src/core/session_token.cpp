#include "core/session_token.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "platform/credstore.h"

namespace nolt::core {
namespace {

std::shared_mutex sessionMu;
std::string sessionToken;  // guarded by sessionMu

KeyringGet& keyringGet() {
  static KeyringGet get = platform::readCredential;
  return get;
}

KeyringLoad& keyringLoad() {
  static KeyringLoad load = LoadSessionToken;
  return load;
}

bool keyringDisabled() {
  const char* v = std::getenv("NOLT_NO_KEYRING");
  return v != nullptr && std::string_view(v) == "1";
}

}  // namespace

std::string SessionToken() {
  {
    std::shared_lock lock(sessionMu);
    if (!sessionToken.empty()) return sessionToken;
  }
  if (keyringDisabled()) return "";
  // The store is read outside the lock: two callers missing the cache together may both read
  // it, and the last one's token is kept.
  auto token = keyringLoad()();
  if (!token || token->empty()) return "";
  std::unique_lock lock(sessionMu);
  sessionToken = *token;
  return *token;
}

Result<std::string> LoadSessionToken() {
  auto secret = keyringGet()(kKeyringService, kKeyringUser);
  if (!secret) return failure(wrap(secret.error(), "load session token"));
  return secret->value_or("");
}

KeyringGet SetKeyringGet(KeyringGet get) {
  return std::exchange(keyringGet(), std::move(get));
}

KeyringLoad SetKeyringLoad(KeyringLoad load) {
  return std::exchange(keyringLoad(), std::move(load));
}

void ClearSessionToken() {
  std::unique_lock lock(sessionMu);
  sessionToken.clear();
}

}  // namespace nolt::core
