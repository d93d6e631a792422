// "/v1/admin/deletion-requests..." and "/v1/admin/email-change-requests...": the two queues of
// account requests that wait for an admin, and the decisions that carry them out or turn them
// down.

#include <nlohmann/json.hpp>

#include "routes.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

nlohmann::ordered_json queueRowJson(const Accounts::QueuedRequest& q) {
  nlohmann::ordered_json row;
  row["id"] = q.row.id;
  row["userId"] = q.row.userId;
  row["email"] = q.email;
  row["displayName"] = q.displayName;
  row["status"] = q.row.status;
  row["proposedEmail"] = q.row.proposedEmail;
  row["requestedAt"] = q.row.requestedAt;
  return row;
}

Reply queueReply(const std::vector<Accounts::QueuedRequest>& rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& q : rows)
    list.push_back(queueRowJson(q));
  Reply reply = ok(json::object());
  reply.body = {{"requests", list}};
  return reply;
}

Result<Reply> listDeletions(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  return queueReply(state.accounts.pendingDeletionRequests());
}

Result<Reply> listEmailChanges(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  return queueReply(state.accounts.pendingEmailRequests());
}

Result<Reply> decideDeletion(State& state, const httplib::Request& req, bool approve) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  if (approve) {
    // The admin would lock themselves out in the middle of their own work.
    for (const auto& q : state.accounts.pendingDeletionRequests()) {
      if (q.row.id == *id && q.row.userId == admin->id) {
        return failure(httpError(422, "invalid_input", "you cannot delete your own account"));
      }
    }
  }
  auto row = state.accounts.decideDeletionRequest(*id, approve);
  if (!row) return failure(row.error());
  if (approve) state.drafts.removeOwnedBy(row->userId);
  return ok({{"status", row->status}});
}

Result<Reply> decideEmailChange(State& state, const httplib::Request& req, bool approve) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto row = state.accounts.decideEmailRequest(*id, approve);
  if (!row) return failure(row.error());
  return ok({{"status", row->status}});
}

}  // namespace

void registerRequests(httplib::Server& server, State& state) {
  server.Get("/v1/admin/deletion-requests", handle(state, listDeletions));
  server.Post(R"(/v1/admin/deletion-requests/(\d+)/approve)",
              handle(state, [](State& s, const httplib::Request& r) {
                return decideDeletion(s, r, true);
              }));
  server.Post(R"(/v1/admin/deletion-requests/(\d+)/reject)",
              handle(state, [](State& s, const httplib::Request& r) {
                return decideDeletion(s, r, false);
              }));
  server.Get("/v1/admin/email-change-requests", handle(state, listEmailChanges));
  server.Post(R"(/v1/admin/email-change-requests/(\d+)/approve)",
              handle(state, [](State& s, const httplib::Request& r) {
                return decideEmailChange(s, r, true);
              }));
  server.Post(R"(/v1/admin/email-change-requests/(\d+)/reject)",
              handle(state, [](State& s, const httplib::Request& r) {
                return decideEmailChange(s, r, false);
              }));
}

}  // namespace nolt::devserver
