// "/v1/drafts...": a signed-in user's own drafts.

#include "api/records.h"
#include "routes.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

// The owner and the payload are left out; showDraft appends the payload text itself.
json summaryJson(const Draft& d) {
  return fields::write<json>(api::DraftSummary{d.id, d.label, d.subject, d.customerName,
                                               d.customerId, d.itemCount, d.updatedAt});
}

Result<Reply> listDrafts(State& state, const httplib::Request&, const Account* user) {
  json rows = json::array();
  for (const Draft& d : state.drafts.listOf(user->id))
    rows.push_back(summaryJson(d));
  return ok({{"drafts", rows}});
}

Result<Reply> saveDraft(State& state, const httplib::Request& req, const Account* user) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  // Starting from an empty Draft makes a save a full replacement: an optional field missing from
  // an overwrite is blanked or zeroed, not kept from the stored draft.
  Draft d;
  // The owner comes from the signed-in account, so an ownerId in the body has no effect.
  d.ownerId = user->id;
  // A missing or null id leaves 0, which save() takes as a new draft; an explicit 0 does the same.
  if (body->contains("id") && !(*body)["id"].is_null()) {
    auto id = intField(*body, "id");
    if (!id) return failure(id.error());
    if (*id < 0) return failure(httpError(422, "invalid_input", "id must not be negative"));
    d.id = *id;
  }
  for (auto [key, field] : {std::pair{"label", &d.label}, std::pair{"subject", &d.subject},
                            std::pair{"customerName", &d.customerName}}) {
    auto v = optionalStringField(*body, key);
    if (!v) return failure(v.error());
    *field = v->value_or("");
  }
  if (body->contains("customerId") && !(*body)["customerId"].is_null()) {
    auto code = intField(*body, "customerId");
    if (!code) return failure(code.error());
    d.customerId = *code;
    // A draft that names a known client shows its name in the list.
    if (d.customerName.empty()) {
      auto c = state.clients->findByCode(static_cast<int>(*code));
      if (!c) return failure(c.error());
      // The cast to int can wrap, so the full value is compared again: with a 32-bit int,
      // 4294967301 looks up client 5, which does not match, and the name stays empty. customerId
      // is kept either way.
      if (*c && *code == (*c)->code) {
        d.customerName = (*c)->name;
      }
    }
  }
  if (body->contains("itemCount") && !(*body)["itemCount"].is_null()) {
    auto n = intField(*body, "itemCount");
    if (!n) return failure(n.error());
    d.itemCount = *n;
  }
  auto payload = body->find("payload");
  if (payload == body->end() || !payload->is_object()) {
    return failure(httpError(422, "invalid_input", "payload must be a JSON object"));
  }
  // Kept as sent, so the user gets back exactly the file they saved.
  std::optional<std::string_view> raw = rawMember(req.body, "payload");
  // rawMember misses a key spelled with escapes that the parser decodes to payload; the re-encoded
  // value is stored then.
  d.payload = raw ? std::string(*raw) : payload->dump();
  auto saved = state.drafts.save(std::move(d));
  if (!saved) return failure(saved.error());
  return ok({{"id", saved->id}, {"updatedAt", saved->updatedAt}});
}

Result<Reply> showDraft(State& state, const httplib::Request& req, const Account* user) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto d = state.drafts.find(user->id, *id);
  if (!d) return failure(noDraft(*id));
  // The payload goes out as it was saved rather than re-encoded.
  std::string text =
      nlohmann::ordered_json(summaryJson(*d)).dump(-1, ' ', false, json::error_handler_t::replace);
  // Dropping the closing brace reopens the object for one more member: {"id":7} ends up as
  // {"id":7,"payload":{}}. The comma needs a summary with at least one member.
  text.pop_back();
  text += ",\"payload\":" + d->payload + "}";
  Reply reply = ok(json::object());
  reply.raw = std::move(text);
  return reply;
}

Result<Reply> removeDraft(State& state, const httplib::Request& req, const Account* user) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  if (auto st = state.drafts.remove(user->id, *id); !st) return failure(st.error());
  return noContent();
}

// Group 1 of the id patterns is what pathId(req, 1) reads. The handlers dereference user
// unchecked, so they rely on SignedIn to supply an account.
constexpr Route kRoutes[] = {
    {Method::Get, "/v1/drafts", Access::SignedIn, listDrafts},
    {Method::Post, "/v1/drafts", Access::SignedIn, saveDraft},
    {Method::Get, R"(/v1/drafts/(\d+))", Access::SignedIn, showDraft},
    {Method::Delete, R"(/v1/drafts/(\d+))", Access::SignedIn, removeDraft},
};

}  // namespace

std::span<const Route> draftRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
