// The operating system's credential store: read for any entry, written only for the command
// line's own (on Windows, where the session's token is kept there rather than in the session
// file, which roams with the profile to file servers).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::platform {

// The secret stored for (service, user): on Windows the generic credential of the Credential
// Manager named "service:user". Gives nullopt when there is no such entry, and always on a
// platform where no store is available to this program; fails with "credential store: ..."
// when the store cannot be read.
[[nodiscard]] Result<std::optional<std::string>> readCredential(std::string_view service,
                                                                std::string_view user);

// Whether this system has a store the command line keeps its own token in (Windows' Credential
// Manager); where it has none, the token stays in the session file.
bool hasCredentialStore();

// Stores `secret` for (service, user), replacing what was stored: on Windows a generic credential
// "service:user" of the signed-in user, kept on this machine only (it does not roam), with
// `label` as the user name Credential Manager shows. Fails with "credential store: ..." (a
// secret over the store's 2560 bytes included), and always where there is no store.
[[nodiscard]] Status writeCredential(std::string_view service, std::string_view user,
                                     std::string_view secret, std::string_view label);

// Removes the entry for (service, user); a missing entry, or no store, is fine. Fails with
// "credential store: ..." when it cannot be removed.
[[nodiscard]] Status deleteCredential(std::string_view service, std::string_view user);

}  // namespace nolt::platform
