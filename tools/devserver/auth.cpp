// "/v1/auth/...": what a signed-in user (or an invitee) does with their own account.

#include <nlohmann/json.hpp>

#include "routes.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

json userJson(const Account& a) {
  return {{"id", a.id}, {"email", a.email}, {"displayName", a.displayName}, {"role", a.role}};
}

json deletionRequestJson(const AccountRequest& r) {
  return {{"id", r.id}, {"status", r.status}, {"requestedAt", r.requestedAt}};
}

json emailRequestJson(const AccountRequest& r) {
  return {{"id", r.id},
          {"status", r.status},
          {"proposedEmail", r.proposedEmail},
          {"requestedAt", r.requestedAt}};
}

Result<Reply> login(State& state, const httplib::Request& req) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto email = stringField(*body, "email");
  if (!email) return failure(email.error());
  auto password = stringField(*body, "password");
  if (!password) return failure(password.error());
  auto signIn = state.accounts.login(*email, *password);
  if (!signIn) return failure(signIn.error());
  return ok({{"token", signIn->token}, {"user", userJson(signIn->account)}});
}

Result<Reply> logout(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  state.accounts.logout(bearerToken(req));
  return noContent();
}

Result<Reply> logoutEverywhere(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  state.accounts.logoutEverywhere(user->id);
  return noContent();
}

Result<Reply> me(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  return ok(userJson(*user));
}

Result<Reply> redeem(State& state, const httplib::Request& req) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto token = stringField(*body, "token");
  if (!token) return failure(token.error());
  auto password = stringField(*body, "newPassword");
  if (!password) return failure(password.error());
  if (auto st = state.accounts.redeem(*token, *password); !st) return failure(st.error());
  return noContent();
}

Result<Reply> changePassword(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto current = stringField(*body, "currentPassword");
  if (!current) return failure(current.error());
  auto next = stringField(*body, "newPassword");
  if (!next) return failure(next.error());
  auto st = state.accounts.changePassword(user->id, *current, *next, bearerToken(req));
  if (!st) return failure(st.error());
  return noContent();
}

Result<Reply> profile(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto name = stringField(*body, "displayName");
  if (!name) return failure(name.error());
  auto renamed = state.accounts.rename(user->id, *name);
  if (!renamed) return failure(renamed.error());
  return ok(userJson(*renamed));
}

Result<Reply> emailChangeRequest(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto email = stringField(*body, "email");
  if (!email) return failure(email.error());
  auto row = state.accounts.requestEmailChange(user->id, *email);
  if (!row) return failure(row.error());
  return created(emailRequestJson(*row));
}

Result<Reply> deletionRequest(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  // The flag guards against a stray request queueing an account for deletion.
  auto confirm = body->find("confirm");
  if (confirm == body->end() || *confirm != true) {
    return failure(httpError(422, "invalid_input", "confirm must be true"));
  }
  auto row = state.accounts.requestDeletion(user->id);
  if (!row) return failure(row.error());
  return created(deletionRequestJson(*row));
}

Result<Reply> myDeletionRequests(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  json rows = json::array();
  for (const AccountRequest& r : state.accounts.deletionRequestsOf(user->id)) {
    rows.push_back(deletionRequestJson(r));
  }
  return ok(rows);
}

Result<Reply> myEmailRequests(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  json rows = json::array();
  for (const AccountRequest& r : state.accounts.emailRequestsOf(user->id)) {
    rows.push_back(emailRequestJson(r));
  }
  return ok({{"requests", rows}});
}

}  // namespace

void registerAuth(httplib::Server& server, State& state) {
  server.Post("/v1/auth/login", handle(state, login));
  server.Post("/v1/auth/logout", handle(state, logout));
  server.Post("/v1/auth/logout-everywhere", handle(state, logoutEverywhere));
  server.Get("/v1/auth/me", handle(state, me));
  server.Post("/v1/auth/redeem", handle(state, redeem));
  server.Patch("/v1/auth/password", handle(state, changePassword));
  server.Patch("/v1/auth/profile", handle(state, profile));
  server.Post("/v1/auth/email-change-request", handle(state, emailChangeRequest));
  server.Post("/v1/auth/deletion-request", handle(state, deletionRequest));
  server.Get("/v1/auth/deletion-requests/mine", handle(state, myDeletionRequests));
  server.Get("/v1/auth/email-change-requests/mine", handle(state, myEmailRequests));
}

}  // namespace nolt::devserver
