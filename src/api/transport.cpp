#include "api/transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "api/errors.h"
#include "api/trust.h"
#include "platform/interrupt.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt::api {
namespace {

bool equalFold(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal walks b for as long as a lasts and would run past
  // a shorter b. The casts matter too: std::tolower is undefined for most negative values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimSpace(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && space(s.back()))
    s.remove_suffix(1);
  return s;
}

// A URL for a message: quoted, and without any user name or password written into it.
std::string shownURL(std::string_view url) {
  return quote(withoutUserInfo(url));
}

}  // namespace

std::string TransferPhrase(std::string_view text) {
  std::string out(trimSpace(text));
  // Lowers the first letter only when a lower-case one follows: "Could not connect" becomes "could
  // not connect", but "SSL connect error" keeps its capitals.
  if (out.size() >= 2 && std::isupper(static_cast<unsigned char>(out[0])) &&
      std::islower(static_cast<unsigned char>(out[1]))) {
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
  }
  return out;
}

// The library copies the URL but not the header list or errbuf, so both must outlive the transfer.
void SetTransferBasics(void* curlHandle, const std::string& url, void* headers, long timeoutMs,
                       char* errbuf, const TrustSettings& trust) {
  CURL* h = static_cast<CURL*>(curlHandle);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects come back as ordinary answers, so that Send can put each target through
  // ResolveRedirect before anything goes there.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headers));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  ApplyTrust(h, trust);
}

bool Unreachable(const Error& err) {
  const auto* network = as<NetworkError>(err);
  if (network == nullptr) return false;
  switch (network->curlCode) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    // A failed handshake counts as unreachable, while a certificate that fails verification has
    // its own code and falls to the default.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return true;
    default:
      return false;
  }
}

bool TimedOut(const Error& err) {
  const auto* network = as<NetworkError>(err);
  return network != nullptr && network->curlCode == CURLE_OPERATION_TIMEDOUT;
}

namespace {

Error networkError(int code, std::string_view method, std::string_view url, std::string_view text) {
  return Error::withPayload(fmt::format("{} {}: {}", method, shownURL(url), TransferPhrase(text)),
                            NetworkError{code});
}

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

Result<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* value = nullptr;
  CURLUcode rc = curl_url_get(url, part, &value, flags);
  if (rc != CURLUE_OK) return failure(Error(TransferPhrase(curl_url_strerror(rc))));
  std::string out(value);
  curl_free(value);
  return out;
}

Result<Origin> originOf(CURLU* url) {
  auto scheme = urlPart(url, CURLUPART_SCHEME, 0);
  auto host = urlPart(url, CURLUPART_HOST, 0);
  // Fills in the scheme's default port when the URL names none, so an https address with and
  // without :443 has the same origin.
  auto port = urlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme) return failure(scheme.error());
  if (!host) return failure(host.error());
  if (!port) return failure(port.error());
  return Origin{lower(*scheme), lower(*host), *port};
}

Result<UrlHandle> parseURL(std::string_view text) {
  UrlHandle url(curl_url(), curl_url_cleanup);
  if (!url) return failure(Error("out of memory"));
  // The copy supplies the terminating zero that a string_view does not promise. With no flags set,
  // a text without a scheme is refused rather than completed.
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0);
  if (rc != CURLUE_OK) {
    return failure(
        errorf("parse URL {}: {}", shownURL(text), TransferPhrase(curl_url_strerror(rc))));
  }
  return url;
}

bool changesServer(std::string_view method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What the callbacks of one transfer collect.
struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  const ProgressFunc* progress = nullptr;
  HttpResponse response;
  int lineStatus = 0;  // status of the response whose header lines are arriving
  // True once the blank line after a final response's headers has arrived; from then on a failure
  // belongs to the body.
  bool headersDone = false;
  // The limit depends on the status, so it is worked out on the first piece of body and then kept;
  // npos stands for no limit.
  bool limitKnown = false;
  std::size_t limit = 0;
  bool outOfMemory = false;  // a callback could not store what arrived and stopped the transfer
};

void readHeaderLine(Transfer& t, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // A new response begins (after an interim 1xx or a proxy's answer): forget the last one.
    t.response.headers.Clear();
    t.headersDone = false;
    const std::size_t space = line.find(' ');
    std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
    int status = 0;
    // Reads at most three digits: "HTTP/1.1 204 No Content" gives 2, 20, 204. No digits at all
    // gives 0.
    for (std::size_t i = 0;
         i < rest.size() && i < 3 && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) {
      status = status * 10 + (rest[i] - '0');
    }
    t.lineStatus = status;
    return;
  }
  std::string_view content = trimSpace(line);
  if (content.empty()) {
    // The blank line after an interim answer such as 100 ends nothing; the final response is still
    // to come.
    if (t.lineStatus >= 200) t.headersDone = true;
    return;
  }
  std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) return;
  t.response.headers.Add(std::string(trimSpace(content.substr(0, colon))),
                         std::string(trimSpace(content.substr(colon + 1))));
}

// Called by the library for every header line; nothing may be thrown back through it.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  try {
    readHeaderLine(*t, std::string_view(data, n));
    return n;
  } catch (...) {
    t->outOfMemory = true;
    return 0;
  }
}

// Called by the library for every piece of the body; a short count ends the transfer.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  try {
    if (!t->limitKnown) {
      long status = 0;
      curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
      t->limit = t->request->bodyLimit ? t->request->bodyLimit(static_cast<int>(status))
                                       : std::string::npos;
      t->limitKnown = true;
    }
    std::string& body = t->response.body;
    // The inner min keeps the subtraction from wrapping. With a limit of 10 and 8 bytes held, a
    // piece of 5 has room 2: two bytes are kept and the short count stops the transfer. A body of
    // exactly 10 passes whole and is not marked truncated.
    const std::size_t room = t->limit - std::min(t->limit, body.size());
    if (n <= room) {
      body.append(data, n);
      return n;
    }
    // Past the limit the rest is not wanted: keep what fits and stop the transfer.
    body.append(data, room);
    t->response.truncated = true;
    return room;
  } catch (...) {
    t->outOfMemory = true;
    return 0;
  }
}

// Called by the library while a transfer runs; a non-zero return would abort it, so nothing
// thrown by the caller's function may cross back.
// An interrupt the command deferred ends the exchange here, within a second of its arrival:
// the library's waits go on through signals.
int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
               curl_off_t ulnow) {
  if (platform::interrupted() != 0) return 1;
  const auto* t = static_cast<Transfer*>(user);
  if (!*t->progress) return 0;
  try {
    (*t->progress)(TransferProgress{ulnow, ultotal, dlnow, dltotal});
  } catch (...) {
  }
  return 0;
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct Hop {
  std::string method;
  std::string url;
  const std::string* body = nullptr;  // null: no request body
  bool withToken = false;
};

// One request and its answer, without following redirects.
Result<HttpResponse> perform(CURL* handle, const HttpRequest& request, const Hop& hop,
                             long long timeoutMs, const TrustSettings& trust,
                             const ProgressFunc& progress) {
  curl_easy_reset(handle);
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer t;
  t.handle = handle;
  t.request = &request;
  t.progress = &progress;

  Slist headers;
  auto addHeader = [&](const std::string& line) -> bool {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return false;
    headers.release();
    headers.reset(next);
    return true;
  };
  bool ok = true;
  const bool hasBody = hop.body != nullptr;
  // The library adds its own Content-Type to posted data; an empty value removes it.
  ok = ok &&
       addHeader(hasBody && !request.contentType.empty() ? "Content-Type: " + request.contentType
                                                         : std::string("Content-Type:"));
  if (hop.withToken && !request.token.empty()) {
    if (auto st = CheckToken(request.token); !st) {
      return failure(makeTransportError(Error::withPayload(
          fmt::format("{} {}: {}", hop.method, shownURL(hop.url), st.error().message()),
          NetworkError{CURLE_BAD_FUNCTION_ARGUMENT})));
    }
    ok = ok && addHeader("Authorization: Bearer " + request.token);
  }
  // Waiting for "100 Continue" before a large body only adds a round trip or a second's delay.
  ok = ok && addHeader("Expect:");
  if (!ok) {
    return failure(makeTransportError(
        networkError(CURLE_OUT_OF_MEMORY, hop.method, hop.url, "out of memory")));
  }

  SetTransferBasics(handle, hop.url, headers.get(), static_cast<long>(timeoutMs), errbuf, trust);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  const bool sendsLength =
      hasBody || hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH";
  if (sendsLength) {
    static const std::string kEmpty;
    const std::string& body = hasBody ? *hop.body : kEmpty;
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  if (hop.method != "GET" && hop.method != "POST") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  // On a kept connection that closes before any answer byte, the library sends the request
  // again on a new one by itself. The server may have acted on the first already (a filing
  // numbered, a record created), so a request that changes something goes on a connection of
  // its own: only a reused connection is resent on.
  if (changesServer(hop.method)) curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);

  CURLcode rc = curl_easy_perform(handle);
  // The handle outlives this call; it must not keep pointers into this frame.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);

  const bool stoppedAtLimit = rc == CURLE_WRITE_ERROR && t.response.truncated && !t.outOfMemory;
  if (rc != CURLE_OK && !stoppedAtLimit) {
    long verifyResult = 0;
    curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    auto refused = CertificateProblem(rc, verifyResult, errbuf, HostOf(hop.url), trust);
    const bool interrupted = rc == CURLE_ABORTED_BY_CALLBACK && platform::interrupted() != 0;
    Error cause = t.outOfMemory
                      ? networkError(CURLE_OUT_OF_MEMORY, hop.method, hop.url, "out of memory")
                  : interrupted ? networkError(rc, hop.method, hop.url, "interrupted")
                  : refused     ? networkError(rc, hop.method, hop.url, *refused)
                                : networkError(rc, hop.method, hop.url,
                                           errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc));
    // Whatever of the request went out may have been acted on; nothing did when the
    // connection never got that far.
    long sent = 0;
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &sent);
    const bool mayHaveActed = !request.readOnly && changesServer(hop.method) && sent > 0;
    // Said as what it is: the user stopped it, the server was not at fault.
    if (interrupted) {
      Error stopped = Error::withCauseAndPayload(
          "interrupted", t.headersDone ? cause : makeTransportError(cause, mayHaveActed),
          platform::Interrupted{platform::interrupted()});
      if (!t.headersDone) return failure(stopped);
      cause = stopped;
    }
    if (!t.headersDone) return failure(makeTransportError(cause, mayHaveActed));
    t.response.bodyError = cause;
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  return std::move(t.response);
}

}  // namespace

void Headers::Add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

std::string Headers::Get(std::string_view name) const {
  for (const auto& [key, value] : fields_) {
    if (equalFold(key, name)) return value;
  }
  return {};
}

std::vector<std::string> Headers::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : fields_) {
    if (equalFold(key, name)) out.push_back(value);
  }
  return out;
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

Status CheckToken(std::string_view token) {
  // An empty token passes, as perform then sends no Authorization header.
  for (char c : token) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) {
      return failure(Error(
          "the token holds a control character, space or non-ASCII byte, which no token has"));
    }
  }
  return {};
}

Status CheckURL(std::string_view url) {
  auto parsed = parseURL(url);
  if (!parsed) return failure(parsed.error());
  return {};
}

Result<RedirectTarget> ResolveRedirect(std::string_view original, std::string_view current,
                                       std::string_view location) {
  auto home = parseURL(original);
  if (!home) return failure(home.error());
  auto homeOrigin = originOf(home->get());
  if (!homeOrigin) return failure(homeOrigin.error());
  auto url = parseURL(current);
  if (!url) return failure(url.error());
  auto currentOrigin = originOf(url->get());
  if (!currentOrigin) return failure(currentOrigin.error());
  // Setting a second URL on a parsed one resolves it as a reference relative to the first.
  CURLUcode rc = curl_url_set(url->get(), CURLUPART_URL, std::string(location).c_str(), 0);
  if (rc != CURLUE_OK) {
    return failure(
        errorf("redirect to {}: {}", shownURL(location), TransferPhrase(curl_url_strerror(rc))));
  }
  auto target = urlPart(url->get(), CURLUPART_URL, 0);
  if (!target) return failure(target.error());
  auto scheme = urlPart(url->get(), CURLUPART_SCHEME, 0);
  if (!scheme || (*scheme != "http" && *scheme != "https")) {
    return failure(errorf("redirect to unsupported scheme {}", shownURL(*target)));
  }
  // Compared with the current hop, not the first URL, so a chain that has moved from http up to
  // https cannot drop back, not even to a loopback host.
  if (currentOrigin->scheme == "https" && *scheme == "http") {
    return failure(errorf("refused redirect from https to plain http {}", shownURL(*target)));
  }
  auto targetOrigin = originOf(url->get());
  if (!targetOrigin) return failure(targetOrigin.error());
  // Plain http goes to another machine only where the caller itself asked for that (which the
  // command line allows only when told the network is trusted); a redirect cannot widen it.
  const bool remotePlain = *scheme == "http" && !IsLoopbackHost(targetOrigin->host);
  const bool askedRemotePlain = homeOrigin->scheme == "http" && !IsLoopbackHost(homeOrigin->host);
  if (remotePlain && !askedRemotePlain) {
    return failure(
        errorf("refused redirect to plain http on another machine {}", shownURL(*target)));
  }
  // Same origin is measured against the first URL, so a chain that leaves and comes back gets its
  // token again.
  return RedirectTarget{*target, *targetOrigin == *homeOrigin};
}

Transport::Transport() {
  static std::once_flag once;
  // Global set-up must run once per process, before the first handle is made; call_once also
  // covers transports created on two threads at the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Transport::~Transport() {
  // Frees only handles in the pool, so no Send may still be running when the transport is
  // destroyed.
  for (void* handle : idle_)
    curl_easy_cleanup(static_cast<CURL*>(handle));
}

// Takes the handle returned last, whose connections are the most likely to be still open. Creating
// a new one happens outside the lock and may give null, which Send checks.
void* Transport::acquire() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      void* handle = idle_.back();
      idle_.pop_back();
      return handle;
    }
  }
  return curl_easy_init();
}

void Transport::release(void* handle) {
  std::lock_guard lock(mu_);
  idle_.push_back(handle);
}

Result<HttpResponse> Transport::Send(const HttpRequest& request, const ProgressFunc& progress) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so every redirect draws on the same time rather than starting afresh.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_.load());

  auto trust = TrustFromEnvironment();
  if (!trust) return failure(trust.error());
  CURL* handle = static_cast<CURL*>(acquire());
  if (!handle) {
    return failure(makeTransportError(
        networkError(CURLE_FAILED_INIT, request.method, request.url, "cannot start a transfer")));
  }
  // Returns the handle on every way out of Send, early failures and exceptions included.
  struct Lease {
    Transport* owner;
    void* handle;
    ~Lease() { owner->release(handle); }
  } lease{this, handle};

  Hop hop{request.method, request.url, request.body ? &*request.body : nullptr, true};
  for (int redirects = 0;; ++redirects) {
    // Rounded up because a time-out of 0 means no limit to the library: 0.3 ms left becomes 1, and
    // only a passed deadline gives 0 or less.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return failure(makeTransportError(
          networkError(CURLE_OPERATION_TIMEDOUT, hop.method, hop.url, "request timed out")));
    }
    auto response = perform(handle, request, hop, left.count(), *trust, progress);
    if (!response) return response;
    const std::string location = response->headers.Get("Location");
    if (!isRedirect(response->status) || location.empty()) return response;
    // Tested after the answer arrives, so a limit of 5 would allow five redirects and six
    // requests.
    if (redirects == kMaxRedirects) {
      return failure(makeTransportError(
          networkError(CURLE_TOO_MANY_REDIRECTS, hop.method, hop.url,
                       fmt::format("stopped after {} redirects", kMaxRedirects))));
    }
    auto target = ResolveRedirect(request.url, hop.url, location);
    if (!target) {
      return failure(makeTransportError(Error::withPayload(
          fmt::format("{} {}: {}", hop.method, shownURL(hop.url), target.error().message()),
          NetworkError{CURLE_UNSUPPORTED_PROTOCOL})));
    }
    const int status = response->status;
    // A 307 or 308 repeats the body, which may hold a password: it goes to the original origin
    // only, as the token does.
    if ((status == 307 || status == 308) && hop.body != nullptr && !target->sameOrigin) {
      return failure(makeTransportError(Error::withPayload(
          fmt::format("{} {}: refused to send the request body on to another origin {}", hop.method,
                      shownURL(hop.url), shownURL(target->url)),
          NetworkError{CURLE_UNSUPPORTED_PROTOCOL})));
    }
    // A POST turned into a GET must not carry its body along; HEAD stays HEAD, and 307 or 308 keep
    // both method and body.
    if ((status == 301 || status == 302 || status == 303) && hop.method != "GET" &&
        hop.method != "HEAD") {
      hop.method = "GET";
      hop.body = nullptr;
    }
    hop.url = std::move(target->url);
    hop.withToken = target->sameOrigin;
  }
}

}  // namespace nolt::api
