/*
 * Keeps one fixed sign-in answer behind a mutex and replays it on request. currentUser() turns the
 * stored flag, error and user into a result, and RequireUser() reduces that to success or its
 * error.
 */
#include "core/auth.h"

namespace nolt::core {

const Error errNotSignedIn("not signed in");

void Service::SetStatic(std::optional<AuthUser> user, std::optional<Error> err) {
  std::lock_guard lock(mu);
  staticUser = std::move(user);
  staticErr = std::move(err);
  hasStatic = true;
}

Status Service::RequireUser() const {
  auto user = currentUser();
  if (!user) return failure(user.error());
  return {};
}

Result<AuthUser> Service::currentUser() const {
  std::optional<AuthUser> user;
  std::optional<Error> err;
  bool has = false;
  {
    // Copying all three under one lock keeps them from the same SetStatic() call; the checks below
    // need no lock.
    std::lock_guard lock(mu);
    user = staticUser;
    err = staticErr;
    has = hasStatic;
  }
  if (!has) return failure(errNotSignedIn);
  if (err) return failure(*err);
  if (user) return *user;
  return failure(errNotSignedIn);
}

std::shared_ptr<Service> NewStaticService(std::optional<AuthUser> user, std::optional<Error> err) {
  auto service = std::make_shared<Service>();
  service->SetStatic(std::move(user), std::move(err));
  return service;
}

}  // namespace nolt::core
