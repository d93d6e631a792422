/*
 * Turns an errno value into an Error and finds that number again in one.
 */
#include "platform/syserror.h"

#include <cerrno>
#include <cstring>

namespace nolt::platform {

Error errnoError(int code) {
  std::string text = std::strerror(code);
  // ASCII only: 'N' (78) becomes 'n' (110).
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return Error::withPayload(std::move(text), SystemError{code});
}

bool isNotExist(const Error& err) {
  const SystemError* e = as<SystemError>(err);
  return e != nullptr && e->code == ENOENT;
}

}  // namespace nolt::platform
