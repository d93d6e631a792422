// The session token kept in the operating system's credential store (service "nolt-app", user
// "session"), read at most once per process and cached. This program only ever reads it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::core {

inline constexpr std::string_view kKeyringService = "nolt-app";
inline constexpr std::string_view kKeyringUser = "session";

// The cached token, else the credential store's (cached when not empty); "" when there is
// none, when reading fails, or when NOLT_NO_KEYRING is "1" and nothing is cached yet.
std::string SessionToken();

// The credential store's token: "" without error when there is no entry; a failure of the
// store gives "load session token: ..." wrapping it.
[[nodiscard]] Result<std::string> LoadSessionToken();

// Reads one entry of the credential store: nullopt when there is none.
using KeyringGet = std::function<Result<std::optional<std::string>>(std::string_view service,
                                                                    std::string_view user)>;
// Loads the token for SessionToken.
using KeyringLoad = std::function<Result<std::string>()>;

// Replace the store accessor used by LoadSessionToken and the loader used by SessionToken
// (tests, other stores); each returns the one it replaced. Not meant for use while another
// thread reads the token.
KeyringGet SetKeyringGet(KeyringGet get);
KeyringLoad SetKeyringLoad(KeyringLoad load);

// Forgets the cached token, so the next SessionToken reads the store again.
void ClearSessionToken();

}  // namespace nolt::core
