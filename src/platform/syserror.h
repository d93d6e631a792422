// The one place where the system's error numbers become error values.
#pragma once

#include "util/error.h"

namespace nolt::platform {

// Payload naming the system's reason for a failure.
struct SystemError {
  int code;
};

// The reason as a lower-case phrase ("no such file or directory"), carrying SystemError.
Error errnoError(int code);

// Whether a SystemError saying "no such file" stands anywhere along the chain of `err`.
bool isNotExist(const Error& err);

}  // namespace nolt::platform
