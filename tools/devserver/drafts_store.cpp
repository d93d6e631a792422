/*
 * Keeps drafts in memory for as long as the Drafts object lives, and cuts one member's text out of
 * a JSON object without decoding it. A save settles the id, stamps the time and advances a counter
 * that later orders the list. The drafts and their counters sit in two maps that must hold the
 * same ids, so each change updates both under one lock. Lookups and removals compare the owner as
 * well as the id.
 */
#include "drafts_store.h"

#include <algorithm>

#include "reply.h"

namespace nolt::devserver {

Error noDraft(int64_t id) {
  return httpError(404, "not_found", fmt::format("no draft with id {}", id));
}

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
      // Strings are jumped whole, so the brace inside {"a":"}"} does not change the depth. The
      // minus one offsets the loop's own increment.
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
    // keyEnd is one past the closing quote, so both quotes come off the length: "id" at 1 ends at
    // 5, and 5 - 1 - 2 gives 2.
    size_t keyEnd = stringEnd(text, i);
    // Keys are compared as written; a key spelled with escapes is not ours.
    bool match = text.substr(i + 1, keyEnd - i - 2) == key;
    i = text.find_first_not_of(kSpace, keyEnd);
    if (i == std::string_view::npos || text[i] != ':') return found;
    i = text.find_first_not_of(kSpace, i + 1);
    if (i == std::string_view::npos) return found;
    size_t end = valueEnd(text, i);
    // The view points into the caller's text and is valid only while that lives. Scanning goes on,
    // so a later duplicate replaces it.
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
    // Ordering by counter rather than updatedAt keeps saves with equal time strings apart. at()
    // throws if a draft has no counter.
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
    // The counter only grows, so a removed draft's id is not handed out again.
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
      // The counter goes first, because erasing the draft invalidates the iterator that holds its
      // id.
      savedOrder_.erase(it->first);
      it = drafts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace nolt::devserver
