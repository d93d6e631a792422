// "/v1/admin/deletion-requests..." and "/v1/admin/email-change-requests...": the account
// requests that wait for an admin, one list per kind, and the decisions that carry them out or
// turn them down.

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "routes.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

nlohmann::ordered_json queueRowJson(const Accounts::QueuedRequest& q) {
  return fields::write(api::AccountRequestRow{q.row.id, q.row.userId, q.email, q.displayName,
                                              q.row.status, q.row.proposedEmail,
                                              q.row.requestedAt});
}

Reply queueReply(const std::vector<Accounts::QueuedRequest>& rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& q : rows)
    list.push_back(queueRowJson(q));
  Reply reply = ok(json::object());
  reply.body = {{"requests", list}};
  return reply;
}

// The rows of one kind still waiting for a decision.
template <RequestKind kind>
Result<Reply> listQueue(State& state, const httplib::Request&, const Account*) {
  return queueReply(state.accounts.pending(kind));
}

template <RequestKind kind, bool approve>
Result<Reply> decide(State& state, const httplib::Request& req, const Account* admin) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  if (kind == RequestKind::Deletion && approve) {
    // The admin would lock themselves out in the middle of their own work.
    for (const auto& q : state.accounts.pending(kind)) {
      if (q.row.id == *id && q.row.userId == admin->id) {
        return failure(httpError(422, "invalid_input", "you cannot delete your own account"));
      }
    }
  }
  auto row = state.accounts.decide(kind, *id, approve);
  if (!row) return failure(row.error());
  if (kind == RequestKind::Deletion && approve) state.drafts.removeOwnedBy(row->userId);
  return ok(fields::write<json>(api::Decision{row->status}));
}

constexpr RequestKind kDeletion = RequestKind::Deletion;
constexpr RequestKind kEmailChange = RequestKind::EmailChange;

constexpr Route kRoutes[] = {
    {Method::Get, "/v1/admin/deletion-requests", Access::Admin, listQueue<kDeletion>},
    {Method::Post, R"(/v1/admin/deletion-requests/(\d+)/approve)", Access::Admin,
     decide<kDeletion, true>},
    {Method::Post, R"(/v1/admin/deletion-requests/(\d+)/reject)", Access::Admin,
     decide<kDeletion, false>},
    {Method::Get, "/v1/admin/email-change-requests", Access::Admin, listQueue<kEmailChange>},
    {Method::Post, R"(/v1/admin/email-change-requests/(\d+)/approve)", Access::Admin,
     decide<kEmailChange, true>},
    {Method::Post, R"(/v1/admin/email-change-requests/(\d+)/reject)", Access::Admin,
     decide<kEmailChange, false>},
};

}  // namespace

std::span<const Route> requestRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
