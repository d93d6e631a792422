// "/v1/admin/users...": the admin side of accounts. New accounts start without a password; the
// invite issued for them is how their owner chooses one.

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "routes.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

// Shared by the create, list, role and active handlers, so a user looks the same in each reply.
// The values fill api::User by position and must keep its field order.
json userRecordJson(const Account& a) {
  return fields::write<json>(api::User{a.id, a.email, a.displayName, a.role, a.isActive,
                                       a.mustChangePassword, a.lastLoginAt});
}

// The role falls back to "staff" only when the key is absent; a role that is present but refused
// by stringField fails the request.
Result<Reply> createUser(State& state, const httplib::Request& req, const Account*) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto email = stringField(*body, "email");
  if (!email) return failure(email.error());
  auto name = stringField(*body, "displayName");
  if (!name) return failure(name.error());
  std::string role = "staff";
  if (body->contains("role")) {
    auto given = stringField(*body, "role");
    if (!given) return failure(given.error());
    role = *given;
  }
  // The empty password leaves the account without one. No invite is issued here: the admin calls
  // the reset route with the id from this reply.
  auto account = state.accounts.add(*email, *name, role, "");
  if (!account) return failure(account.error());
  return created(userRecordJson(*account));
}

// The token is handed back in the reply, and this handler sends it nowhere else, so passing it on
// is up to the admin.
Result<Reply> resetUser(State& state, const httplib::Request& req, const Account*) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto invite = state.accounts.issueInvite(*id);
  if (!invite) return failure(invite.error());
  return ok(fields::write<json>(api::Invite{invite->token, invite->expiresAt}));
}

// The admin pointer is used without a null check because the route's row asks for Access::Admin,
// and dispatch then always passes an account.
Result<Reply> setActive(State& state, const httplib::Request& req, const Account* admin) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto active = body->find("active");
  // The type is checked before get<bool>, which throws on anything but a boolean. A missing key, 1
  // or "true" all get the 422.
  if (active == body->end() || !active->is_boolean()) {
    return failure(httpError(422, "invalid_input", "active must be true or false"));
  }
  // An admin who disables themselves could leave nobody able to undo it.
  if (*id == admin->id && !active->get<bool>()) {
    return failure(httpError(422, "invalid_input", "you cannot disable your own account"));
  }
  if (auto st = state.accounts.setActive(*id, active->get<bool>()); !st) {
    return failure(st.error());
  }
  // Read again so the reply shows the stored record after the change. Another request may delete
  // the account in between, which gives the 404.
  auto account = state.accounts.find(*id);
  if (!account) return failure(httpError(404, "not_found", fmt::format("no user with id {}", *id)));
  return ok(userRecordJson(*account));
}

// Starting from json::array() makes an empty list come out as [] and not null.
Result<Reply> listUsers(State& state, const httplib::Request&, const Account*) {
  json rows = json::array();
  for (const Account& a : state.accounts.list())
    rows.push_back(userRecordJson(a));
  return ok({{"users", rows}});
}

// Setting one's own role to "admin" passes the check below, as it changes nothing. The store
// returns the updated account, so no second lookup is needed here.
Result<Reply> setRole(State& state, const httplib::Request& req, const Account* admin) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto role = stringField(*body, "role");
  if (!role) return failure(role.error());
  // As with disabling: an admin who demotes themselves could leave no admin at all.
  if (*id == admin->id && *role != "admin") {
    return failure(httpError(422, "invalid_input", "you cannot demote your own account"));
  }
  auto account = state.accounts.setRole(*id, *role);
  if (!account) return failure(account.error());
  return ok(userRecordJson(*account));
}

// The store returns the address it replaced, and the reply carries both the new and the old one.
// Admins may change their own address here.
Result<Reply> setEmail(State& state, const httplib::Request& req, const Account*) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto email = stringField(*body, "email");
  if (!email) return failure(email.error());
  auto previous = state.accounts.setEmail(*id, *email);
  if (!previous) return failure(previous.error());
  auto account = state.accounts.find(*id);
  // The stored address is preferred over the one sent; the sent one is used only if the account
  // has gone since the update.
  return ok(fields::write<json>(api::AddressChange{account ? account->email : *email, *previous}));
}

// Drafts are removed only after the account is, so a refused removal leaves the user's drafts
// untouched.
Result<Reply> removeUser(State& state, const httplib::Request& req, const Account* admin) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  if (*id == admin->id) {
    return failure(httpError(422, "invalid_input", "you cannot delete your own account"));
  }
  if (auto st = state.accounts.remove(*id); !st) return failure(st.error());
  state.drafts.removeOwnedBy(*id);
  return noContent();
}

// Group 1 is the user id that each handler with an id reads through pathId(req, 1); adding a group
// before it would shift that number. Patterns cover the whole path, so DELETE on /v1/admin/users/7
// matches removeUser, but /v1/admin/users/7/role does not, and a non-numeric id matches no row.
constexpr Route kRoutes[] = {
    {Method::Get, "/v1/admin/users", Access::Admin, listUsers},
    {Method::Post, "/v1/admin/users", Access::Admin, createUser},
    {Method::Patch, R"(/v1/admin/users/(\d+)/role)", Access::Admin, setRole},
    {Method::Patch, R"(/v1/admin/users/(\d+)/email)", Access::Admin, setEmail},
    {Method::Delete, R"(/v1/admin/users/(\d+))", Access::Admin, removeUser},
    {Method::Post, R"(/v1/admin/users/(\d+)/reset)", Access::Admin, resetUser},
    {Method::Patch, R"(/v1/admin/users/(\d+)/active)", Access::Admin, setActive},
};

}  // namespace

// The span stays valid after the return because kRoutes has static storage.
std::span<const Route> userRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
