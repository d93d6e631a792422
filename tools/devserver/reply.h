// How handlers answer: JSON bodies, error bodies {"error": text, "code": code}, and the adapter
// that turns a handler's Result into an HTTP response.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "util/error.h"

namespace nolt::devserver {

// The HTTP side of a refusal, carried as the payload of an Error whose message becomes the
// answer's "error" text.
struct HttpFailure {
  int status = 500;
  std::string code;
};

// A refusal answered with `status`, the message as "error" and `code` as "code".
Error httpError(int status, std::string_view code, std::string message);

// A successful answer; status 204 is sent without a body.
struct Reply {
  int status = 200;
  // Ordered, so an answer built from a record keeps the record's field order on the wire.
  nlohmann::ordered_json body;
  // When set, sent instead of `body`: stored JSON text as it was received, a page or a file.
  std::optional<std::string> raw = std::nullopt;
  // The media type of `raw`; `body` is always JSON.
  std::string contentType = "application/json";
  // Headers beyond Content-Type, such as a download's Content-Disposition.
  std::map<std::string, std::string> headers = {};
};
Reply ok(nlohmann::json body);
Reply created(nlohmann::json body);
Reply noContent();

using Handler = std::function<Result<Reply>(const httplib::Request&)>;

// Wraps a handler for httplib. An error without an HttpFailure payload is answered as 500 with
// its text, so nothing a handler returns is lost.
httplib::Server::Handler route(Handler handler);

// Writes the error body for a refusal; also used for httplib's own 404s and exceptions.
void answerError(httplib::Response& res, int status, std::string_view code,
                 std::string_view message);

// The request body as a JSON object; a 400 refusal when it is not one.
[[nodiscard]] Result<nlohmann::json> bodyObject(const httplib::Request& req);

// The string under `key`; a 422 refusal "<key> is required" when absent or null, and
// "<key> must be a string" when of another type.
[[nodiscard]] Result<std::string> stringField(const nlohmann::json& obj, std::string_view key);

// As stringField, but an absent or null key is nullopt rather than a refusal.
[[nodiscard]] Result<std::optional<std::string>> optionalStringField(const nlohmann::json& obj,
                                                                     std::string_view key);

// The integer under `key`; a 422 refusal "<key> is required" when absent or null, and
// "<key> must be a whole number" for any other type (fractions included).
[[nodiscard]] Result<int64_t> intField(const nlohmann::json& obj, std::string_view key);

// The decimal id captured by the path pattern's group `group`; a 404 refusal when it is not a
// number that fits a signed 64-bit id.
[[nodiscard]] Result<int64_t> pathId(const httplib::Request& req, size_t group);

// The bearer token of the Authorization header; empty when there is none.
std::string bearerToken(const httplib::Request& req);

}  // namespace nolt::devserver
