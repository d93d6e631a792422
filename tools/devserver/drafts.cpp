// "/v1/drafts...": a signed-in user's own drafts.

#include "drafts.h"

#include <algorithm>

#include "reply.h"
#include "routes.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

Error noDraft(int64_t id) {
  return httpError(404, "not_found", fmt::format("no draft with id {}", id));
}

}  // namespace

namespace {

constexpr std::string_view kSpace = " \t\r\n";

// The end of the string that starts at `at` (on its opening quote): one past the closing quote.
size_t stringEnd(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// One past the end of the value that starts at `at`.
size_t valueEnd(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  if (text[at] == '"') return stringEnd(text, at);
  if (text[at] != '{' && text[at] != '[') {
    size_t end = text.find_first_of(",]} \t\r\n", at);
    return end == std::string_view::npos ? text.size() : end;
  }
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      i = stringEnd(text, i) - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

}  // namespace

std::optional<std::string_view> rawMember(std::string_view text, std::string_view key) {
  size_t i = text.find_first_not_of(kSpace);
  if (i == std::string_view::npos || text[i] != '{') return std::nullopt;
  std::optional<std::string_view> found;
  ++i;
  for (;;) {
    i = text.find_first_not_of(kSpace, i);
    if (i == std::string_view::npos || text[i] != '"') return found;
    size_t keyEnd = stringEnd(text, i);
    // Keys are compared as written; a key spelled with escapes is not ours.
    bool match = text.substr(i + 1, keyEnd - i - 2) == key;
    i = text.find_first_not_of(kSpace, keyEnd);
    if (i == std::string_view::npos || text[i] != ':') return found;
    i = text.find_first_not_of(kSpace, i + 1);
    if (i == std::string_view::npos) return found;
    size_t end = valueEnd(text, i);
    if (match) found = text.substr(i, end - i);
    i = text.find_first_not_of(kSpace, end);
    if (i == std::string_view::npos || text[i] != ',') return found;
    ++i;
  }
}

Drafts::Drafts(Clock clock) : clock_(std::move(clock)) {}

std::vector<Draft> Drafts::listOf(int64_t ownerId) const {
  std::lock_guard lock(mu_);
  std::vector<Draft> out;
  for (const auto& [id, d] : drafts_) {
    if (d.ownerId == ownerId) out.push_back(d);
  }
  std::sort(out.begin(), out.end(), [this](const Draft& a, const Draft& b) {
    return savedOrder_.at(a.id) > savedOrder_.at(b.id);
  });
  return out;
}

std::optional<Draft> Drafts::find(int64_t ownerId, int64_t id) const {
  std::lock_guard lock(mu_);
  auto it = drafts_.find(id);
  if (it == drafts_.end() || it->second.ownerId != ownerId) return std::nullopt;
  return it->second;
}

Result<Draft> Drafts::save(Draft draft) {
  std::lock_guard lock(mu_);
  if (draft.id != 0) {
    auto it = drafts_.find(draft.id);
    if (it == drafts_.end() || it->second.ownerId != draft.ownerId) {
      return failure(noDraft(draft.id));
    }
  } else {
    draft.id = nextId_++;
  }
  draft.updatedAt = formatTime(clock_());
  savedOrder_[draft.id] = ++saves_;
  drafts_[draft.id] = draft;
  return draft;
}

Status Drafts::remove(int64_t ownerId, int64_t id) {
  std::lock_guard lock(mu_);
  auto it = drafts_.find(id);
  if (it == drafts_.end() || it->second.ownerId != ownerId) return failure(noDraft(id));
  drafts_.erase(it);
  savedOrder_.erase(id);
  return {};
}

void Drafts::removeOwnedBy(int64_t ownerId) {
  std::lock_guard lock(mu_);
  for (auto it = drafts_.begin(); it != drafts_.end();) {
    if (it->second.ownerId == ownerId) {
      savedOrder_.erase(it->first);
      it = drafts_.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

json summaryJson(const Draft& d) {
  return {{"id", d.id},
          {"label", d.label},
          {"subject", d.subject},
          {"customerName", d.customerName},
          {"customerId", d.customerId ? json(*d.customerId) : json(nullptr)},
          {"itemCount", d.itemCount},
          {"updatedAt", d.updatedAt}};
}

Result<Reply> listDrafts(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  json rows = json::array();
  for (const Draft& d : state.drafts.listOf(user->id))
    rows.push_back(summaryJson(d));
  return ok({{"drafts", rows}});
}

Result<Reply> saveDraft(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  Draft d;
  d.ownerId = user->id;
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
      auto c = state.clients.findByCode(static_cast<int>(*code));
      if (!c) return failure(c.error());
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
  d.payload = raw ? std::string(*raw) : payload->dump();
  auto saved = state.drafts.save(std::move(d));
  if (!saved) return failure(saved.error());
  return ok({{"id", saved->id}, {"updatedAt", saved->updatedAt}});
}

Result<Reply> showDraft(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto d = state.drafts.find(user->id, *id);
  if (!d) return failure(noDraft(*id));
  // The payload goes out as it was saved rather than re-encoded.
  std::string text =
      nlohmann::ordered_json(summaryJson(*d)).dump(-1, ' ', false, json::error_handler_t::replace);
  text.pop_back();
  text += ",\"payload\":" + d->payload + "}";
  Reply reply = ok(json::object());
  reply.raw = std::move(text);
  return reply;
}

Result<Reply> removeDraft(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  if (auto st = state.drafts.remove(user->id, *id); !st) return failure(st.error());
  return noContent();
}

}  // namespace

void registerDrafts(httplib::Server& server, State& state) {
  server.Get("/v1/drafts", handle(state, listDrafts));
  server.Post("/v1/drafts", handle(state, saveDraft));
  server.Get(R"(/v1/drafts/(\d+))", handle(state, showDraft));
  server.Delete(R"(/v1/drafts/(\d+))", handle(state, removeDraft));
}

}  // namespace nolt::devserver
