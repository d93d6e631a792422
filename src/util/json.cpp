#include "util/json.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "util/quote.h"
#include "util/utf8.h"

namespace nolt {
namespace {

// Bytes of a string or of a quoted excerpt shown in a message.
constexpr std::size_t kExcerptBytes = 40;

// Builds the value as the library's own reader does, but refuses to open a container past
// `maxDepth`, which stops the read at once. The library reads without recursion; it is the
// code that later walks a value that would run out of stack.
template <class Json>
class BoundedBuilder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  BoundedBuilder(Json& root, std::size_t maxDepth) : root_(root), maxDepth_(maxDepth) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool key(string_t& k) {
    slot_ = &(*stack_.back())[std::move(k)];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    error_ = jsonReaderMessage(e);
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  const std::string& error() const { return error_; }

 private:
  // Where the next value goes. Only the innermost open container grows, so the pointers to
  // the containers around it stay valid.
  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json* top = stack_.back();
    if (top->is_array()) {
      top->push_back(std::move(value));
      return &top->back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(typename Json::value_t type) {
    if (stack_.size() >= maxDepth_) {
      tooDeep_ = true;
      return false;
    }
    stack_.push_back(place(Json(type)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  std::size_t maxDepth_;
  std::vector<Json*> stack_;
  Json* slot_ = nullptr;
  bool tooDeep_ = false;
  std::string error_;
};

template <class Json>
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::binary:
      return "binary data";
    case Json::value_t::string:
      return quotePrefix(v.template get_ref<const typename Json::string_t&>(), kExcerptBytes);
    default:
      // Numbers, booleans and null print in a few bytes, and never recurse.
      return v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

template <class Json>
std::optional<int64_t> exact(const Json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.template get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  if (v.is_number_integer()) return v.template get<int64_t>();
  return std::nullopt;
}

}  // namespace

template <class Json>
Result<Json> ParseJSON(std::string_view text, JSONText extent) {
  Json root;
  BoundedBuilder<Json> builder(root, kMaxJSONDepth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                         /*strict=*/extent == JSONText::Whole);
  } catch (const nlohmann::json::exception& e) {
    return failure(Error(jsonReaderMessage(e)));
  } catch (const std::exception&) {
    return failure(Error("out of memory"));
  }
  if (builder.tooDeep()) return failure(errorf("nested more than {} levels deep", kMaxJSONDepth));
  if (!ok) return failure(Error(builder.error().empty() ? "not valid JSON" : builder.error()));
  return root;
}

template Result<nlohmann::json> ParseJSON(std::string_view, JSONText);
template Result<nlohmann::ordered_json> ParseJSON(std::string_view, JSONText);

std::string jsonReaderMessage(const nlohmann::json::exception& e) {
  return jsonReaderMessage(e.what());
}

std::string jsonReaderMessage(std::string_view text) {
  if (text.starts_with("[json.exception.")) {
    if (auto close = text.find("] "); close != std::string_view::npos)
      text.remove_prefix(close + 2);
  }
  // The reader quotes the token it stopped in, which can be a whole multi-megabyte string.
  constexpr std::string_view kLastRead = "last read: '";
  const std::size_t start = text.find(kLastRead);
  if (start == std::string_view::npos) {
    // Other messages quote a whole number ("number overflow parsing '...'"), as long as the
    // input made it: they are cut as a whole.
    constexpr std::size_t kMessageBytes = 200;
    const std::string_view head = utf8::prefix(text, kMessageBytes);
    return head.size() < text.size() ? std::string(head) + "..." : std::string(text);
  }
  const std::size_t from = start + kLastRead.size();
  std::size_t end = text.rfind("'; expected ");
  if (end == std::string_view::npos || end < from) end = text.rfind('\'');
  if (end == std::string_view::npos || end < from) end = text.size();
  const std::string_view token = text.substr(from, end - from);
  const std::string_view head = utf8::prefix(token, kExcerptBytes);
  std::string out(text.substr(0, from));
  out += head;
  if (head.size() < token.size()) out += "...";
  // What follows is the reader's own short "'; expected ..."; bounded all the same, because a
  // token that itself holds "'; expected " moves the cut into the token.
  constexpr std::size_t kTailBytes = 80;
  const std::string_view tail = text.substr(end);
  const std::string_view tailHead = utf8::prefix(tail, kTailBytes);
  out += tailHead;
  if (tailHead.size() < tail.size()) out += "...";
  return out;
}

std::string withoutExcerpt(std::string_view message) {
  // The reader quotes input after "last read: '" and "parsing '" (a number); everything from
  // the first such quote on is dropped, since a token may itself hold "'; expected ".
  std::size_t cut = message.size();
  for (std::string_view marker : {"; last read: '", "parsing '"}) {
    cut = std::min(cut, message.find(marker));
  }
  std::string_view kept = message.substr(0, cut);
  while (!kept.empty() && kept.back() == ' ')
    kept.remove_suffix(1);
  return std::string(kept);
}

std::string describeJSON(const nlohmann::json& v) {
  return describe(v);
}

std::string describeJSON(const nlohmann::ordered_json& v) {
  return describe(v);
}

std::optional<int64_t> exactInt64(const nlohmann::json& v) {
  return exact(v);
}

std::optional<int64_t> exactInt64(const nlohmann::ordered_json& v) {
  return exact(v);
}

}  // namespace nolt
