// The API Client: the only way the program talks to the quotation server. Each operation sends
// exactly one request (never retried) and ends in success, a StatusError (the server answered
// with a status the operation does not accept) or a TransportError (no answer came), both
// defined in api/errors.h and found with as<...>() or StatusOf along any error chain.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/errors.h"
#include "api/transport.h"
#include "util/error.h"

namespace nolt::api {

// A request value for the JSON operations: a json or ordered_json the caller owns, a braced
// literal (Post("/v1/x", {{"name", "Dewi"}})), or none ({} or nullptr: no body and no
// Content-Type). Meant only as a parameter.
class JsonBody {
 public:
  JsonBody() = default;
  JsonBody(std::nullptr_t) {}
  JsonBody(const nlohmann::json& value) : value_(&value) {}
  JsonBody(const nlohmann::ordered_json& value) : value_(&value) {}
  JsonBody(nlohmann::json::initializer_list_t literal) : value_(nlohmann::json(literal)) {}
  // JSON text the caller has already written, sent as it is (for a body that must carry bytes
  // it was given exactly).
  static JsonBody Text(std::string text) {
    JsonBody b;
    b.value_ = RawText{std::move(text)};
    return b;
  }
  bool present() const { return !std::holds_alternative<std::monostate>(value_); }
  // The JSON text; fails when the value holds text that is not valid UTF-8.
  [[nodiscard]] Result<std::string> Encode() const;

 private:
  struct RawText {
    std::string text;
  };
  std::variant<std::monostate, const nlohmann::json*, const nlohmann::ordered_json*, nlohmann::json,
               RawText>
      value_;
};

// Where a successful JSON answer goes: a json or ordered_json, or none ({} or nullptr: the
// answer is not decoded). The destination is changed only when decoding succeeds.
class JsonOut {
 public:
  JsonOut() = default;
  JsonOut(std::nullptr_t) {}
  JsonOut(nlohmann::json* out) : out_(out) {}
  JsonOut(nlohmann::ordered_json* out) : out_(out) {}
  bool present() const;
  // Decodes the first JSON value of `text` (anything after it is ignored) into the destination.
  [[nodiscard]] Status Decode(std::string_view text) const;

 private:
  std::variant<std::monostate, nlohmann::json*, nlohmann::ordered_json*> out_;
};

// The answer of GetBytes: the body bytes and an independent copy of the answer's headers.
struct BytesResponse {
  std::string Body;
  Headers Header;
};

// The answer of Download: the file name to offer (never a path) and the bytes.
struct DownloadedFile {
  std::string Name;
  std::string Data;
};

// Bytes kept of a failed answer, of a successful JSON answer (far above any real one: a long
// archive list is a few megabytes), of a text answer, and of a download.
inline constexpr std::size_t kErrorBodyLimit = 4096;
inline constexpr std::size_t kAnswerLimit = std::size_t{64} << 20;
inline constexpr std::size_t kTextBodyLimit = 1 << 20;
inline constexpr std::size_t kDownloadLimit = std::size_t{512} << 20;

class Client {
  struct Key {};

 public:
  // Returns the current bearer token; called once per request; an empty result sends none.
  using TokenFunc = std::function<std::string()>;

  Client(Key, std::string baseURL, TokenFunc token);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  friend std::shared_ptr<Client> New(std::string baseURL, TokenFunc token);

  // Sets the whole-request time-out (redirects and body included) when `timeout` is positive;
  // zero or negative leaves it as it was (30 seconds after New). Meant for right after New.
  void SetTimeout(std::chrono::nanoseconds timeout);

  // The base URL with every trailing "/" removed.
  std::string BaseURL() const;

  // JSON operations. `path` begins with "/" and may carry a query string (see QueryEscape in
  // api/form.h). They succeed on 204 (nothing decoded) and on any other 2xx (the answer decoded
  // into `out` when given). Failures: "encode API request: ...", "build API request: ...",
  // "read server response: ..." carrying UnreadableAnswer (a 2xx answer that broke off or does
  // not decode, an empty one included, one nested more than 64 levels deep or one longer than
  // kAnswerLimit),
  // TransportError, or StatusError with the server's "error" text (else "signed out; sign in
  // again" for 401, "server request failed" otherwise), its "code" and conflict details.
  [[nodiscard]] Status Get(std::string_view path, JsonOut out = {});
  [[nodiscard]] Status Post(std::string_view path, JsonBody body = {}, JsonOut out = {});
  [[nodiscard]] Status Put(std::string_view path, JsonBody body = {}, JsonOut out = {});
  [[nodiscard]] Status Patch(std::string_view path, JsonBody body = {}, JsonOut out = {});
  [[nodiscard]] Status Delete(std::string_view path, JsonOut out = {});
  [[nodiscard]] Status DeleteWithBody(std::string_view path, JsonBody body, JsonOut out = {});
  // GET "/healthz": success when the server answers 2xx.
  [[nodiscard]] Status Health();

  // Posts `form` URL-encoded and returns the answer's text (at most kTextBodyLimit bytes)
  // whatever its status below 500, except 401. Fails with "build form request: ...",
  // "read server response: ...", TransportError, or StatusError for 401 (with "code") and for
  // 500 and above.
  [[nodiscard]] Result<std::string> PostForm(std::string_view path,
                                             const std::map<std::string, std::string>& form);

  // GETs `path` and returns the text of a 200 answer (at most kTextBodyLimit bytes); any other
  // status is a StatusError. Other failures as PostForm, "build API request: ..." included.
  [[nodiscard]] Result<std::string> GetBody(std::string_view path);

  // Posts one file as multipart/form-data and decodes a 2xx JSON answer into `out` when given.
  // Fails with "build upload: ...", "build API request: ...", "decode server response: ..."
  // carrying UnreadableAnswer (a 2xx answer that cannot be read),
  // TransportError, or StatusError (401: always "signed out; sign in again"; others: the
  // server's "error" text or "server request failed", never a code).
  // `progress`, when given, hears how the transfer goes.
  [[nodiscard]] Status Upload(std::string_view path, std::string_view fieldName,
                              std::string_view filename, std::string_view data, JsonOut out = {},
                              ProgressFunc progress = nullptr);

  // GETs `path` and returns the body of a 200 answer and its headers; every other status is a
  // StatusError as for Upload. Also fails with "build API request: ...", "read download: ..."
  // (the body broke off, or ran past kDownloadLimit bytes) or TransportError.
  [[nodiscard]] Result<BytesResponse> GetBytes(std::string_view path,
                                               ProgressFunc progress = nullptr);

  // GetBytes, plus the file name offered by the answer's Content-Disposition, reduced to a bare
  // name that stays in the current directory, or `defaultName` when none is usable.
  [[nodiscard]] Result<DownloadedFile> Download(std::string_view path, std::string_view defaultName,
                                                ProgressFunc progress = nullptr);

 private:
  [[nodiscard]] Status jsonRequest(std::string_view method, std::string_view path,
                                   const JsonBody& body, const JsonOut& out);
  std::string urlFor(std::string_view path) const;

  std::string baseURL_;
  TokenFunc token_;
  Transport transport_;
};

// A new Client for `baseURL` (callers pass it without a trailing "/"). Without `token` no
// Authorization header is ever sent. Copies of the pointer share one Client and its connections.
std::shared_ptr<Client> New(std::string baseURL, Client::TokenFunc token = nullptr);

}  // namespace nolt::api
