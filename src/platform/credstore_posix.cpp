#include "platform/credstore.h"

namespace nolt::platform {

// No credential store is linked on this platform: the command line keeps its token in its own
// session file, so an absent entry is the honest answer.
Result<std::optional<std::string>> readCredential(std::string_view, std::string_view) {
  return std::optional<std::string>();
}

bool hasCredentialStore() {
  return false;
}

Status writeCredential(std::string_view, std::string_view, std::string_view, std::string_view) {
  return failure(Error("credential store: none on this system"));
}

Status deleteCredential(std::string_view, std::string_view) {
  return {};
}

}  // namespace nolt::platform
