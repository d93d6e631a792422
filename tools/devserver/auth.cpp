// "/v1/auth/...": what a signed-in user (or an invitee) does with their own account.

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "routes.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

// Copies four fields by position, so passwordHash, isActive and the rest of Account stay out of
// replies.
json userJson(const Account& a) {
  return fields::write<json>(api::SessionUser{a.id, a.email, a.displayName, a.role});
}

// The row's kind and userId are left out: the endpoint already settles the kind, and the rows
// belong to the caller.
json deletionRequestJson(const AccountRequest& r) {
  return fields::write<json>(api::OwnDeletionRequest{r.id, r.status, r.requestedAt});
}

// Unlike the deletion form, this carries proposedEmail, which is filled for e-mail changes only.
json emailRequestJson(const AccountRequest& r) {
  return fields::write<json>(api::OwnEmailRequest{r.id, r.status, r.proposedEmail, r.requestedAt});
}

// Fields are checked one at a time and the first failure is answered, so a body lacking both
// reports the e-mail. Errors from the store pass through with their own status, such as 401 or
// 403.
Result<Reply> login(State& state, const httplib::Request& req, const Account*) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto email = stringField(*body, "email");
  if (!email) return failure(email.error());
  auto password = stringField(*body, "password");
  if (!password) return failure(password.error());
  auto signIn = state.accounts.login(*email, *password);
  if (!signIn) return failure(signIn.error());
  // A reference into signIn, which has to outlive the reply being built.
  const Account& a = signIn->account;
  return ok(
      fields::write<json>(api::SignIn{signIn->token, {a.id, a.email, a.displayName, a.role}}));
}

// Ends just the session whose token came with this request. The store ignores an unknown token, so
// there is no failure to answer.
Result<Reply> logout(State& state, const httplib::Request& req, const Account*) {
  state.accounts.logout(bearerToken(req));
  return noContent();
}

// The session making the request ends too, so the caller must sign in again. Like the other
// handlers that dereference user, it needs Access::SignedIn in kRoutes.
Result<Reply> logoutEverywhere(State& state, const httplib::Request&, const Account* user) {
  state.accounts.logoutEverywhere(user->id);
  return noContent();
}

Result<Reply> me(State&, const httplib::Request&, const Account* user) {
  return ok(userJson(*user));
}

// The invite token comes from the body, not from the bearer header. No session is opened here: the
// invitee signs in afterwards with the new password.
Result<Reply> redeem(State& state, const httplib::Request& req, const Account*) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto token = stringField(*body, "token");
  if (!token) return failure(token.error());
  auto password = stringField(*body, "newPassword");
  if (!password) return failure(password.error());
  if (auto st = state.accounts.redeem(*token, *password); !st) return failure(st.error());
  return noContent();
}

Result<Reply> changePassword(State& state, const httplib::Request& req, const Account* user) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto current = stringField(*body, "currentPassword");
  if (!current) return failure(current.error());
  auto next = stringField(*body, "newPassword");
  if (!next) return failure(next.error());
  // The request's own token goes in as keepToken, so the user stays signed in here while their
  // other sessions end.
  auto st = state.accounts.changePassword(user->id, *current, *next, bearerToken(req));
  if (!st) return failure(st.error());
  return noContent();
}

Result<Reply> profile(State& state, const httplib::Request& req, const Account* user) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto name = stringField(*body, "displayName");
  if (!name) return failure(name.error());
  auto renamed = state.accounts.rename(user->id, *name);
  if (!renamed) return failure(renamed.error());
  // Built from the account rename() returned, since user was looked up before the change.
  return ok(userJson(*renamed));
}

// Only files a row: the account keeps its present address until an admin approves the request
// through decide().
Result<Reply> emailChangeRequest(State& state, const httplib::Request& req, const Account* user) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto email = stringField(*body, "email");
  if (!email) return failure(email.error());
  auto row = state.accounts.requestEmailChange(user->id, *email);
  if (!row) return failure(row.error());
  return created(emailRequestJson(*row));
}

Result<Reply> deletionRequest(State& state, const httplib::Request& req, const Account* user) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  // The flag guards against a stray request queueing an account for deletion.
  auto confirm = body->find("confirm");
  // The end check must come first, as an end iterator cannot be dereferenced. The comparison is
  // strict about type: the string "true" and the number 1 are both refused.
  if (confirm == body->end() || *confirm != true) {
    return failure(httpError(422, "invalid_input", "confirm must be true"));
  }
  auto row = state.accounts.requestDeletion(user->id);
  if (!row) return failure(row.error());
  return created(deletionRequestJson(*row));
}

Result<Reply> myDeletionRequests(State& state, const httplib::Request&, const Account* user) {
  // Starting from json::array() makes a user without requests get [] instead of null.
  json rows = json::array();
  for (const AccountRequest& r : state.accounts.requestsOf(user->id, RequestKind::Deletion)) {
    rows.push_back(deletionRequestJson(r));
  }
  return ok(rows);
}

Result<Reply> myEmailRequests(State& state, const httplib::Request&, const Account* user) {
  json rows = json::array();
  for (const AccountRequest& r : state.accounts.requestsOf(user->id, RequestKind::EmailChange)) {
    rows.push_back(emailRequestJson(r));
  }
  // The list is wrapped in an object under "requests", whereas myDeletionRequests answers with a
  // bare array; clients depend on each shape.
  return ok({{"requests", rows}});
}

// Signing in and redeeming an invite come before any session, so anyone may call them.
constexpr Route kRoutes[] = {
    {Method::Post, "/v1/auth/login", Access::Public, login},
    {Method::Post, "/v1/auth/logout", Access::SignedIn, logout},
    {Method::Post, "/v1/auth/logout-everywhere", Access::SignedIn, logoutEverywhere},
    {Method::Get, "/v1/auth/me", Access::SignedIn, me},
    {Method::Post, "/v1/auth/redeem", Access::Public, redeem},
    {Method::Patch, "/v1/auth/password", Access::SignedIn, changePassword},
    {Method::Patch, "/v1/auth/profile", Access::SignedIn, profile},
    {Method::Post, "/v1/auth/email-change-request", Access::SignedIn, emailChangeRequest},
    {Method::Post, "/v1/auth/deletion-request", Access::SignedIn, deletionRequest},
    {Method::Get, "/v1/auth/deletion-requests/mine", Access::SignedIn, myDeletionRequests},
    {Method::Get, "/v1/auth/email-change-requests/mine", Access::SignedIn, myEmailRequests},
};

}  // namespace

// The span points at an array with static storage, so it stays valid after the return.
std::span<const Route> authRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
