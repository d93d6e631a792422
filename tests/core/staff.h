// A signed-in staff account for the core's tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/auth.h"

namespace nolt::core {

inline AuthUser staffUser(std::string email, int64_t id = 1) {
  AuthUser u;
  u.Email = std::move(email);
  u.Role = "staff";
  u.ID = id;
  u.IsActive = true;
  return u;
}

}  // namespace nolt::core
