// Who is signed in. The command line asks the server once per run and hands the answer to a
// static sign-in service, which every session then consults.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace nolt::core {

// "not signed in": found with is() along any chain.
extern const Error errNotSignedIn;

// A user account as the server or the company database knows it.
struct AuthUser {
  std::chrono::system_clock::time_point LastLoginAt{};
  std::string Email;
  std::string DisplayName;
  std::string PasswordHash;
  std::string Role;  // "staff" or "admin"
  std::string AvatarMime;
  std::vector<uint8_t> Avatar;
  int64_t ID = 0;
  bool IsActive = false;
  bool MustChangePassword = false;

  bool operator==(const AuthUser&) const = default;
};

// Answers every sign-in question with one fixed user or one fixed error. Safe to share between
// threads: the fixed answer is read and written under its own mutex.
class Service {
 public:
  // A service without a fixed answer: nobody is signed in.
  Service() = default;

  // Replaces the fixed answer; `err`, when set, wins over `user`.
  void SetStatic(std::optional<AuthUser> user, std::optional<Error> err);

  // Success when currentUser() finds a user; otherwise its error.
  [[nodiscard]] Status RequireUser() const;

  // A copy of the fixed user; the fixed error when one is set; errNotSignedIn when there is no
  // fixed answer or it holds neither.
  [[nodiscard]] Result<AuthUser> currentUser() const;

 private:
  mutable std::mutex mu;
  std::optional<AuthUser> staticUser;
  std::optional<Error> staticErr;
  bool hasStatic = false;
};

// A service answering with `user`, or with `err` when it is set.
std::shared_ptr<Service> NewStaticService(std::optional<AuthUser> user,
                                          std::optional<Error> err = std::nullopt);

}  // namespace nolt::core
