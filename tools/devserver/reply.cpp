/*
 * Turns what handlers return into HTTP responses and reads their input from requests. The field,
 * body and path readers return refusals built by httpError, which a handler passes up unchanged;
 * route then recovers the status and code from the error's payload and has answerError write them.
 * Successful replies take the other branch of route, as JSON, raw text or no body.
 */
#include "reply.h"

#include <cctype>
#include <charconv>

namespace nolt::devserver {

namespace {

// Invalid UTF-8 is replaced rather than thrown about: an answer is always written.
template <class Json>
std::string dumpJson(const Json& value) {
  // The -1 gives compact output without line breaks, and false keeps non-ASCII characters as UTF-8
  // instead of escaping them.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Error httpError(int status, std::string_view code, std::string message) {
  return Error::withPayload(std::move(message), HttpFailure{status, std::string(code)});
}

// A nlohmann::json argument has its keys sorted already, so a handler that needs its own field
// order must assign the reply's body afterwards.
Reply ok(nlohmann::json body) {
  return Reply{.status = 200, .body = std::move(body)};
}
Reply created(nlohmann::json body) {
  return Reply{.status = 201, .body = nlohmann::ordered_json(std::move(body))};
}
Reply noContent() {
  return Reply{.status = 204, .body = nullptr};
}

void answerError(httplib::Response& res, int status, std::string_view code,
                 std::string_view message) {
  nlohmann::json body = {{"error", message}};
  // With an empty code the "code" key is left out altogether.
  if (!code.empty()) body["code"] = code;
  res.status = status;
  res.set_content(dumpJson(body), "application/json");
}

httplib::Server::Handler route(Handler handler) {
  // Exceptions are not caught here; they pass through to httplib.
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    Result<Reply> reply = handler(req);
    if (!reply) {
      const HttpFailure* failure = as<HttpFailure>(reply.error());
      if (failure) {
        answerError(res, failure->status, failure->code, reply.error().message());
      } else {
        answerError(res, 500, "internal", reply.error().message());
      }
      return;
    }
    res.status = reply->status;
    for (const auto& [name, value] : reply->headers)
      res.set_header(name, value);
    // Headers are set before this return, so a 204 still carries them.
    if (reply->status == 204) return;
    if (reply->raw) {
      res.set_content(*reply->raw, reply->contentType);
    } else {
      res.set_content(dumpJson(reply->body), "application/json");
    }
  };
}

Result<nlohmann::json> bodyObject(const httplib::Request& req) {
  // The false turns off exceptions: malformed or empty text yields a discarded value, which is
  // refused below together with arrays and scalars.
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    return failure(httpError(400, "bad_request", "the request body must be a JSON object"));
  }
  return body;
}

// An empty string counts as present and is returned as it is.
Result<std::string> stringField(const nlohmann::json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    return failure(httpError(422, "invalid_input", fmt::format("{} is required", key)));
  }
  if (!it->is_string()) {
    return failure(httpError(422, "invalid_input", fmt::format("{} must be a string", key)));
  }
  return it->get<std::string>();
}

Result<std::optional<std::string>> optionalStringField(const nlohmann::json& obj,
                                                       std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  // Only absence is forgiven; a value of another type still gets stringField's 422.
  auto text = stringField(obj, key);
  if (!text) return failure(text.error());
  return std::optional<std::string>(std::move(*text));
}

Result<int64_t> intField(const nlohmann::json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    return failure(httpError(422, "invalid_input", fmt::format("{} is required", key)));
  }
  if (it->is_number_integer()) {
    // Checked before the conversion, because 9223372036854775808 fits the unsigned type but would
    // turn negative as int64_t.
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) {
      return failure(httpError(422, "invalid_input", fmt::format("{} is out of range", key)));
    }
    return it->get<int64_t>();
  }
  // Also reached by 1.0, which the parser stores as floating point.
  return failure(httpError(422, "invalid_input", fmt::format("{} must be a whole number", key)));
}

Result<int64_t> pathId(const httplib::Request& req, size_t group) {
  std::string text = group < req.matches.size() ? req.matches[group].str() : std::string();
  int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "12a".
  // It accepts a minus sign, hence the test for ids below 1; "007" passes as 7.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id < 1) {
    return failure(httpError(404, "not_found", fmt::format("no such id: {}", text)));
  }
  return id;
}

std::string bearerToken(const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kScheme = "bearer ";
  // Guarantees at least one character after the scheme, and keeps the loop's indexing within the
  // header.
  if (header.size() <= kScheme.size()) return {};
  for (size_t i = 0; i < kScheme.size(); ++i) {
    // Only the header's side is lowered, so kScheme must stay in lower case.
    if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return {};
  }
  // Skips extra spaces: "Bearer   abc" gives "abc", and a header with nothing but spaces after the
  // scheme gives an empty token.
  size_t start = header.find_first_not_of(' ', kScheme.size());
  if (start == std::string::npos) return {};
  return header.substr(start);
}

}  // namespace nolt::devserver
