/*
 * Picks the error text and the conflict details out of a JSON error body. Both public functions
 * parse the body afresh through parseObject, then fill fields with readers that skip a missing or
 * null key and report a wrong type. One value is needed as the server wrote it, so a small scanner
 * walks the raw bytes again for it. That scanner does no validation of its own and must run only
 * on a body that has already parsed.
 */
#include "api/error_body.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "util/utf8.h"

namespace nolt::api {
namespace {

using nlohmann::json;

// Anything but an object comes back as the discarded value, so callers need a single is_discarded
// test for bad JSON and for a valid array or number alike.
json parseObject(std::string_view body) {
  auto doc = ParseJSON<json>(body, JSONText::Whole);
  return doc && doc->is_object() ? std::move(*doc) : json(json::value_t::discarded);
}

// A key the server left out and a key holding null both leave the field at its zero value.
bool absent(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null();
}

// False means a wrong type; an absent key returns true with out untouched, which lets callers
// chain reads with &&.
bool readString(const json& object, const char* key, std::string& out) {
  if (absent(object, key)) return true;
  const json& value = object.at(key);
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool readInt(const json& object, const char* key, int64_t& out) {
  if (absent(object, key)) return true;
  const std::optional<int64_t> value = exactInt64(object.at(key));
  if (!value) return false;
  out = *value;
  return true;
}

// The text below is already known to be valid JSON; these walk it only to find where a value
// starts and ends, so "preview" can be kept exactly as the server wrote it.
std::size_t skipSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
    ++i;
  return i;
}

// Takes i at the opening quote and returns the index just past the closing one. A backslash skips
// the byte after it, so in "a\"b" the quote at index 3 does not end the string and the result is
// 6. An unterminated string yields an index beyond s.size().
std::size_t skipString(std::string_view s, std::size_t i) {
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') ++i;
  }
  return i + 1;
}

std::size_t skipValue(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  if (s[i] == '"') return skipString(s, i);
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        // The loop's own ++i follows, so stepping back one lands on the byte after the string;
        // brackets inside strings never reach the depth count.
        i = skipString(s, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return s.size();
  }
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' &&
         s[i] != '\r' && s[i] != '\n') {
    ++i;
  }
  return i;
}

// The raw text of the last member named `key` of the object `s` (a later duplicate wins, as it
// does in the parsed form).
std::string rawMember(std::string_view s, std::string_view key) {
  std::string found;
  std::size_t i = skipSpace(s, 0);
  if (i >= s.size() || s[i] != '{') return found;
  i = skipSpace(s, i + 1);
  while (i < s.size() && s[i] == '"') {
    std::size_t keyEnd = skipString(s, i);
    if (keyEnd > s.size()) break;
    json name = json::parse(s.substr(i, keyEnd - i), nullptr, false);
    i = skipSpace(s, keyEnd);
    if (i >= s.size() || s[i] != ':') break;
    i = skipSpace(s, i + 1);
    std::size_t valueEnd = skipValue(s, i);
    if (name.is_string() && name.get_ref<const std::string&>() == key) {
      found = std::string(s.substr(i, valueEnd - i));
    }
    i = skipSpace(s, valueEnd);
    if (i < s.size() && s[i] == ',') i = skipSpace(s, i + 1);
  }
  return found;
}

bool readChanges(const json& object, std::vector<DeletionChangeInfo>& out) {
  if (absent(object, "changes")) return true;
  const json& list = object.at("changes");
  if (!list.is_array()) return false;
  for (const json& item : list) {
    DeletionChangeInfo change;
    if (!item.is_null()) {
      if (!item.is_object()) return false;
      if (!readString(item, "field", change.Field) || !readString(item, "label", change.Label) ||
          !readString(item, "before", change.Before) || !readString(item, "after", change.After)) {
        return false;
      }
    }
    // A null item still adds an entry with empty texts, so positions match the server's list.
    out.push_back(std::move(change));
  }
  return true;
}

}  // namespace

std::string ErrorText(std::string_view body) {
  json doc = parseObject(body);
  if (doc.is_discarded() || absent(doc, "error")) return {};
  const json& text = doc.at("error");
  if (!text.is_string()) return {};
  std::string message = text.get<std::string>();
  // Cut on a character boundary, so the message never ends in half a character.
  if (message.size() > kMaxMessageBytes) {
    message.resize(utf8::prefix(message, kMaxMessageBytes).size());
  }
  return message;
}

ErrorDetails ErrorDetailsOf(std::string_view body) {
  json doc = parseObject(body);
  if (doc.is_discarded()) return {};
  ErrorDetails details;
  ConflictInfo conflict;
  DeletionConflictInfo deletion;
  const bool ok = readString(doc, "code", details.Code) &&
                  readString(doc, "currentState", conflict.CurrentState) &&
                  readString(doc, "updatedByName", conflict.UpdatedByName) &&
                  readString(doc, "updatedAt", conflict.UpdatedAt) &&
                  readInt(doc, "currentVersion", conflict.CurrentVersion) &&
                  readInt(doc, "updatedBy", conflict.UpdatedBy) &&
                  readChanges(doc, deletion.Changes);
  // One wrong type empties everything, the code included: a "changes" that is an object drops even
  // a version conflict, which does not use it.
  if (!ok) return {};
  if (details.Code == "po_version_conflict") {
    conflict.Code = details.Code;
    details.Conflict = std::move(conflict);
  } else if (details.Code == "deletion_chain_changed") {
    // Taken from body rather than doc, since writing doc out again could change spacing and key
    // order. An explicit null gives the text null, a missing key an empty one.
    deletion.Preview = rawMember(body, "preview");
    details.Deletion = std::move(deletion);
  }
  return details;
}

}  // namespace nolt::api
