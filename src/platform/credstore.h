// Read-only access to the operating system's credential store.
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

}  // namespace nolt::platform
