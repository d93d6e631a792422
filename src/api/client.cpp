/*
 * Sends JSON, form, upload and download requests to one base URL and turns every outcome into a
 * value or an error. Each operation fills an HttpRequest, checks its URL, asks the token function
 * for a token, picks a body limit by status and calls the transport once. The JSON verbs and the
 * health check all run through jsonRequest, and Download builds on GetBytes. A missing answer is
 * handled first, then the status, then the body, except that the two text operations look at a
 * broken-off body before the status.
 */
#include "api/client.h"

#include <nlohmann/json.hpp>

#include "api/disposition.h"
#include "api/error_body.h"
#include "api/form.h"
#include "util/json.h"

namespace nolt::api {
namespace {

constexpr std::string_view kSignedOut = "signed out; sign in again";
constexpr std::string_view kRequestFailed = "server request failed";

// Bytes of an answer that nobody reads, taken in so the connection can carry the next request;
// a longer body ends the transfer instead.
constexpr std::size_t kDrainLimit = 64 << 10;

bool success(int status) {
  return status >= 200 && status <= 299;
}

// nlohmann's messages begin with "[json.exception.parse_error.101] "; the rest reads well.
Error jsonError(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    if (std::size_t close = text.find("] "); close != std::string_view::npos) {
      text.remove_prefix(close + 2);
    }
  }
  // The text is copied here because the view points into the exception's own message, which goes
  // away with the exception.
  return Error(std::string(text));
}

// Also true for empty text, since find_first_not_of finds nothing there. "\r\n" is blank, " 0" is
// not.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Parses into a local value and moves it to `out` only after success, so a failed decode leaves
// the caller's JSON as it was.
template <class Json>
Status decodeFirst(std::string_view text, Json* out) {
  if (blank(text)) return failure(Error("unexpected end of input"));
  auto value = ParseJSON<Json>(text);
  if (!value) return failure(value.error());
  *out = std::move(*value);
  return {};
}

// A successful answer cut short at kAnswerLimit is refused rather than read as something else.
Error answerTooLong() {
  return errorf("answer is longer than {} bytes", kAnswerLimit);
}

// A StatusError for `response`, whose body holds at most the first kErrorBodyLimit bytes.
// `withDetails` reads "code" and the conflict details as well as the message.
Error statusError(const HttpResponse& response, std::string_view fallback, bool withDetails) {
  StatusError status;
  status.StatusCode = response.status;
  status.Message = std::string(fallback);
  // When the body broke off, its text is not searched for a message: the status and the fallback
  // stand alone.
  if (!response.bodyError) {
    if (std::string text = ErrorText(response.body); !text.empty()) status.Message = text;
    // Only the JSON operations ask for details. Uploads and downloads pass false and get just the
    // status and a message.
    if (withDetails) {
      ErrorDetails details = ErrorDetailsOf(response.body);
      status.Code = std::move(details.Code);
      status.Conflict = std::move(details.Conflict);
      status.Deletion = std::move(details.Deletion);
    }
  }
  return makeStatusError(std::move(status));
}

// The fixed 401 of the file operations, whose answer body is not read.
Error signedOut() {
  StatusError status;
  status.StatusCode = 401;
  status.Message = std::string(kSignedOut);
  return makeStatusError(std::move(status));
}

// The 401 and 5xx answers of the two text operations, whose bodies were read whole.
Error textStatusError(const HttpResponse& response) {
  // There is no test of bodyError here because PostForm and GetBody return on it before they call
  // this. The code is filled in for 401 only; any other status gets the server's text or the
  // general fallback.
  StatusError status;
  status.StatusCode = response.status;
  std::string text = ErrorText(response.body);
  if (response.status == 401) {
    status.Message = text.empty() ? std::string(kSignedOut) : text;
    status.Code = ErrorDetailsOf(response.body).Code;
  } else {
    status.Message = text.empty() ? std::string(kRequestFailed) : text;
  }
  return makeStatusError(std::move(status));
}

}  // namespace

// dump() throws on text that is not valid UTF-8, and the catch turns that into an ordinary
// failure. The two pointer cases read the caller's own JSON, so it must still be alive at this
// point.
Result<std::string> JsonBody::Encode() const {
  try {
    if (auto* plain = std::get_if<const nlohmann::json*>(&value_)) return (*plain)->dump();
    if (auto* ordered = std::get_if<const nlohmann::ordered_json*>(&value_)) {
      return (*ordered)->dump();
    }
    if (auto* literal = std::get_if<nlohmann::json>(&value_)) return literal->dump();
    // Text written by the caller goes out byte for byte, with no parse or check.
    if (auto* raw = std::get_if<RawText>(&value_)) return raw->text;
    return std::string();
  } catch (const std::exception& e) {
    return failure(jsonError(e));
  }
}

bool JsonOut::present() const {
  // A null pointer of either JSON type counts as no destination, just like the empty state. The
  // empty state needs its own branch because it cannot be compared with nullptr.
  return std::visit(
      [](auto p) {
        if constexpr (std::is_same_v<decltype(p), std::monostate>) {
          return false;
        } else {
          return p != nullptr;
        }
      },
      out_);
}

Status JsonOut::Decode(std::string_view text) const {
  if (auto* plain = std::get_if<nlohmann::json*>(&out_); plain && *plain) {
    return decodeFirst(text, *plain);
  }
  if (auto* ordered = std::get_if<nlohmann::ordered_json*>(&out_); ordered && *ordered) {
    return decodeFirst(text, *ordered);
  }
  // With no destination the text is not even looked at, and the call succeeds.
  return {};
}

Client::Client(Key, std::string baseURL, TokenFunc token)
    : baseURL_(std::move(baseURL)), token_(std::move(token)) {
  // Calling an empty std::function throws, so a missing one is replaced by one that returns no
  // token. The operations can then call token_() without a test.
  if (!token_) token_ = [] { return std::string(); };
}

std::shared_ptr<Client> New(std::string baseURL, Client::TokenFunc token) {
  // make_shared builds the object from outside the class, so the constructor has to be public; its
  // private Key parameter is what points callers to this function.
  return std::make_shared<Client>(Client::Key{}, std::move(baseURL), std::move(token));
}

void Client::SetTimeout(std::chrono::nanoseconds timeout) {
  if (timeout.count() <= 0) return;
  // Rounded up, so that a tiny positive time-out does not become zero: 1 ns gives 1 ms, and 1.5 ms
  // gives 2 ms.
  transport_.SetTimeout(std::chrono::ceil<std::chrono::milliseconds>(timeout));
}

std::string Client::BaseURL() const {
  std::string_view base = baseURL_;
  while (base.ends_with('/'))
    base.remove_suffix(1);
  return std::string(base);
}

// Joined to the base without its trailing slashes, so a base given as "https://host/" still
// yields "https://host/v1/..." rather than a doubled slash.
std::string Client::urlFor(std::string_view path) const {
  return BaseURL() + std::string(path);
}

Status Client::jsonRequest(std::string_view method, std::string_view path, const JsonBody& body,
                           const JsonOut& out) {
  HttpRequest request;
  request.method = std::string(method);
  // Encoding and the URL check come before the token call, so a request that cannot be built
  // neither asks for a token nor reaches the network.
  if (body.present()) {
    auto text = body.Encode();
    if (!text) return failure(wrap(text.error(), "encode API request"));
    request.body = std::move(*text);
    request.contentType = "application/json";
  }
  request.url = urlFor(path);
  if (auto ok = CheckURL(request.url); !ok) return failure(wrap(ok.error(), "build API request"));
  request.token = token_();
  const bool decode = out.present();
  // The limit is chosen once the status is known. With a destination, a 200 may fill 64 MiB;
  // without one it is only drained, up to 64 KiB; a 404 keeps 4096 bytes. `decode` is captured by
  // value, so the function does not depend on this frame.
  request.bodyLimit = [decode](int status) {
    if (status == 204 || (success(status) && !decode)) return kDrainLimit;
    return success(status) ? kAnswerLimit : kErrorBodyLimit;
  };

  auto response = transport_.Send(request);
  if (!response) return failure(response.error());
  // Passed along with an unreadable answer, to tell a failed read from a request that the server
  // may already have acted on.
  const bool changing = method != "GET";
  const int status = response->status;
  if (status == 401) return failure(statusError(*response, kSignedOut, true));
  // Succeeds even when a destination was given, and leaves that destination untouched.
  if (status == 204) return {};
  if (!success(status)) return failure(statusError(*response, kRequestFailed, true));
  // Must stay ahead of the body checks: a body that nobody reads may break off or pass the drain
  // limit without turning a 2xx into a failure.
  if (!decode) return {};
  if (response->bodyError)
    return failure(makeUnreadableAnswer(*response->bodyError, "read server response",
                                        response->body, changing));
  // Checked before decoding because a cut body can still parse: a number cut from 1234 to 12 is
  // valid JSON with another value.
  if (response->truncated)
    return failure(
        makeUnreadableAnswer(answerTooLong(), "read server response", response->body, changing));
  if (auto ok = out.Decode(response->body); !ok) {
    return failure(
        makeUnreadableAnswer(ok.error(), "read server response", response->body, changing));
  }
  return {};
}

Status Client::Get(std::string_view path, JsonOut out) {
  return jsonRequest("GET", path, {}, out);
}

Status Client::Post(std::string_view path, JsonBody body, JsonOut out) {
  return jsonRequest("POST", path, body, out);
}

Status Client::Put(std::string_view path, JsonBody body, JsonOut out) {
  return jsonRequest("PUT", path, body, out);
}

Status Client::Patch(std::string_view path, JsonBody body, JsonOut out) {
  return jsonRequest("PATCH", path, body, out);
}

Status Client::Delete(std::string_view path, JsonOut out) {
  return jsonRequest("DELETE", path, {}, out);
}

Status Client::DeleteWithBody(std::string_view path, JsonBody body, JsonOut out) {
  return jsonRequest("DELETE", path, body, out);
}

Status Client::Health() {
  return jsonRequest("GET", "/healthz", {}, {});
}

Result<std::string> Client::PostForm(std::string_view path,
                                     const std::map<std::string, std::string>& form) {
  HttpRequest request;
  request.method = "POST";
  request.url = urlFor(path);
  if (auto ok = CheckURL(request.url); !ok) return failure(wrap(ok.error(), "build form request"));
  request.body = EncodeForm(form);
  request.contentType = "application/x-www-form-urlencoded";
  request.readOnly = true;
  request.token = token_();
  request.bodyLimit = [](int) { return kTextBodyLimit; };

  auto response = transport_.Send(request);
  if (!response) return failure(response.error());
  // Comes before the status test, so a 401 whose body broke off is reported as a read failure and
  // not as a StatusError.
  if (response->bodyError) return failure(wrap(*response->bodyError, "read server response"));
  // Other statuses fall through as success: a 404 or 422 hands its text to the caller, who does
  // not learn the status.
  if (response->status == 401 || response->status >= 500) {
    return failure(textStatusError(*response));
  }
  return std::move(response->body);
}

Result<std::string> Client::GetBody(std::string_view path) {
  HttpRequest request;
  request.method = "GET";
  request.url = urlFor(path);
  if (auto ok = CheckURL(request.url); !ok) return failure(wrap(ok.error(), "build API request"));
  request.token = token_();
  request.bodyLimit = [](int) { return kTextBodyLimit; };

  auto response = transport_.Send(request);
  if (!response) return failure(response.error());
  if (response->bodyError) return failure(wrap(*response->bodyError, "read server response"));
  // Stricter than PostForm: even another 2xx, such as 204, is an error here.
  if (response->status != 200) return failure(textStatusError(*response));
  return std::move(response->body);
}

Status Client::Upload(std::string_view path, std::string_view fieldName, std::string_view filename,
                      std::string_view data, JsonOut out, ProgressFunc progress) {
  auto multipart = BuildMultipart(fieldName, filename, data);
  if (!multipart) return failure(wrap(multipart.error(), "build upload"));
  HttpRequest request;
  request.method = "POST";
  request.url = urlFor(path);
  if (auto ok = CheckURL(request.url); !ok) return failure(wrap(ok.error(), "build API request"));
  request.body = std::move(multipart->body);
  request.contentType = std::move(multipart->contentType);
  request.token = token_();
  const bool decode = out.present();
  request.bodyLimit = [decode](int status) {
    // A 401 is only drained because signedOut() has a fixed message and never looks at the body.
    if (status == 401 || (success(status) && !decode)) return kDrainLimit;
    return success(status) ? kAnswerLimit : kErrorBodyLimit;
  };

  auto response = transport_.Send(request, progress);
  if (!response) return failure(response.error());
  const int status = response->status;
  if (status == 401) return failure(signedOut());
  if (!success(status)) return failure(statusError(*response, kRequestFailed, false));
  if (!decode) return {};
  // The last argument is a plain true, where jsonRequest works it out from the method, because an
  // upload is always a POST.
  if (response->bodyError)
    return failure(
        makeUnreadableAnswer(*response->bodyError, "decode server response", response->body, true));
  if (response->truncated)
    return failure(
        makeUnreadableAnswer(answerTooLong(), "decode server response", response->body, true));
  if (auto ok = out.Decode(response->body); !ok) {
    return failure(
        makeUnreadableAnswer(ok.error(), "decode server response", response->body, true));
  }
  return {};
}

Result<BytesResponse> Client::GetBytes(std::string_view path, ProgressFunc progress) {
  HttpRequest request;
  request.method = "GET";
  request.url = urlFor(path);
  if (auto ok = CheckURL(request.url); !ok) return failure(wrap(ok.error(), "build API request"));
  request.token = token_();
  request.bodyLimit = [](int status) {
    // Only a 200 gets the 512 MiB allowance. Any other status is refused below, so at most an
    // error message's worth of its body is kept.
    if (status == 200) return kDownloadLimit;
    return status == 401 ? kDrainLimit : kErrorBodyLimit;
  };

  auto response = transport_.Send(request, progress);
  if (!response) return failure(response.error());
  const int status = response->status;
  if (status == 401) return failure(signedOut());
  if (status != 200) return failure(statusError(*response, kRequestFailed, false));
  if (response->bodyError) return failure(wrap(*response->bodyError, "read download"));
  // A file cut short and saved as if whole would pass for a good backup; refuse it instead.
  if (response->truncated) {
    return failure(wrap(errorf("answer is longer than {} bytes", kDownloadLimit), "read download"));
  }
  BytesResponse out;
  out.Body = std::move(response->body);
  out.Header = std::move(response->headers);
  return out;
}

Result<DownloadedFile> Client::Download(std::string_view path, std::string_view defaultName,
                                        ProgressFunc progress) {
  // GetBytes has already refused any incomplete or non-200 answer, so what follows deals with
  // whole files only. Its errors are passed on unchanged.
  auto answer = GetBytes(path, std::move(progress));
  if (!answer) return failure(answer.error());
  DownloadedFile file;
  file.Name = DownloadFileName(answer->Header.Get("Content-Disposition"), defaultName);
  file.Data = std::move(answer->Body);
  return file;
}

}  // namespace nolt::api
