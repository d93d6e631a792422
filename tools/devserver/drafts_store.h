// Drafts: quotation inputs a user keeps on the server before filing them. Each draft is
// private to the account that saved it; another account's draft reads as missing.
//
// Thread-safe: every method takes the store's lock. Failures are errors with an HttpFailure
// payload (reply.h).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "util/error.h"

namespace nolt::devserver {

struct Draft {
  int64_t id = 0;
  int64_t ownerId = 0;
  std::string label;
  std::string subject;
  std::string customerName;
  std::optional<int64_t> customerId;  // the client code, when the draft names one
  int64_t itemCount = 0;
  // The input file as the user saved it, byte for byte: the text of the request's "payload"
  // member, which is a JSON object.
  std::string payload;
  std::string updatedAt;
};

// The text of member `key` of the JSON object `text`, exactly as written; nullopt when `text` is
// not an object or lacks the member (the last one counts when it repeats, as when decoding).
// `text` must already be known to be valid JSON.
std::optional<std::string_view> rawMember(std::string_view text, std::string_view key);

// The 404 refusal for a draft the owner does not have.
Error noDraft(int64_t id);

class Drafts {
 public:
  explicit Drafts(Clock clock);

  // The owner's drafts, most recently saved first.
  std::vector<Draft> listOf(int64_t ownerId) const;
  std::optional<Draft> find(int64_t ownerId, int64_t id) const;

  // Creates a draft when `draft.id` is 0, else overwrites the owner's draft with that id (404
  // when the owner has none). The stored draft is returned with its id and time.
  [[nodiscard]] Result<Draft> save(Draft draft);

  // 404 when the owner has no draft with that id.
  [[nodiscard]] Status remove(int64_t ownerId, int64_t id);

  // Removes every draft of the owner (their account is gone).
  void removeOwnedBy(int64_t ownerId);

 private:
  Clock clock_;
  mutable std::mutex mu_;
  std::map<int64_t, Draft> drafts_;
  int64_t nextId_ = 1;
  int64_t saves_ = 0;
  std::map<int64_t, int64_t> savedOrder_;  // draft id → save counter, for the list order
};

}  // namespace nolt::devserver
