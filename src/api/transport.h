// One HTTP exchange with the quotation server over libcurl: the request goes out, redirects are
// followed, and the answer comes back with a bounded body. This is the only place where the
// transfer library's result codes become error values.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/trust.h"
#include "util/error.h"

namespace nolt::api {

// Answer headers in arrival order, names as the server spelled them.
class Headers {
 public:
  void Add(std::string name, std::string value);
  // The first value under `name` (compared without regard to case); empty when absent.
  std::string Get(std::string_view name) const;
  // Every value under `name`, in arrival order.
  std::vector<std::string> Values(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }
  void Clear() { fields_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// How far one exchange has come, as the transfer library counts it; a total is 0 while unknown.
struct TransferProgress {
  int64_t sent = 0;
  int64_t sendTotal = 0;
  int64_t received = 0;
  int64_t receiveTotal = 0;
};
using ProgressFunc = std::function<void(const TransferProgress&)>;

struct HttpRequest {
  std::string method;               // "GET", "POST", ...
  std::string url;                  // absolute
  std::optional<std::string> body;  // sent as is, with its length
  std::string contentType;          // empty: no Content-Type header
  std::string token;                // empty: no Authorization header
  // Changes nothing on the server whatever its method (the verification page's form post), so
  // a lost answer does not mean something may have been done.
  bool readOnly = false;
  // How many bytes of the body to keep for an answer with this status; the transfer stops once
  // the body runs past it. Null keeps everything.
  std::function<std::size_t(int status)> bodyLimit;
};

struct HttpResponse {
  int status = 0;
  Headers headers;
  std::string body;
  bool truncated = false;  // the body ran past its limit and the rest was not read
  // The network failure that cut the body short after the status and headers had arrived.
  std::optional<Error> bodyError;
};

// Where a redirect leads: the absolute URL and whether it shares scheme, host and port with the
// request the caller made (only then may the bearer token go along).
struct RedirectTarget {
  std::string url;
  bool sameOrigin = false;
};

// Resolves `location` against `current` (the URL that answered with the redirect). Fails when
// the location is not a URL, names a scheme other than http or https, would lead from https
// to plain http, or would lead to plain http on another machine when `original` did not itself
// go there: the token and the data would cross the network in clear.
[[nodiscard]] Result<RedirectTarget> ResolveRedirect(std::string_view original,
                                                     std::string_view current,
                                                     std::string_view location);

// Whether `host` (as a URL names it, an IPv6 address with or without brackets) is this machine:
// "localhost", 127.0.0.0/8 or ::1, where plain http never crosses a network.
bool IsLoopbackHost(std::string_view host);

// Fails when `token` cannot go in an Authorization header as it is: a CR or LF there would start
// headers of the server's choosing, so anything but visible ASCII is refused. Every place a
// token enters the program checks it before storing or sending it; the transport checks again.
[[nodiscard]] Status CheckToken(std::string_view token);

// Fails when `url` is not an absolute URL the transfer library can parse.
[[nodiscard]] Status CheckURL(std::string_view url);

// The transfer library's message as one of ours: its sentences start with a capital, ours are
// lower-case phrases. A leading acronym ("SSL ...") keeps its case.
std::string TransferPhrase(std::string_view text);

// What every exchange of ours, the diagnosis's included, asks of the transfer library: `url`
// alone (no redirects followed, so each hop is checked), http and https only, no signals, the
// headers, the time limit, error text into `errbuf`, and the trusted authorities. The headers
// and the buffer must outlive the transfer.
void SetTransferBasics(void* curlHandle, const std::string& url, void* headers, long timeoutMs,
                       char* errbuf, const TrustSettings& trust);

// The most redirects one request follows.
inline constexpr int kMaxRedirects = 10;

// Sends requests one exchange at a time, keeping transfer handles (and with them the open
// connections) for the next request. Safe for concurrent use.
class Transport {
 public:
  Transport();
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // The time-out of a whole request, redirects and body included.
  // Values beyond about 24 days (what the library's option holds everywhere) are taken as that.
  void SetTimeout(std::chrono::milliseconds timeout) {
    timeoutMs_ = std::clamp<long long>(timeout.count(), 1, std::numeric_limits<int32_t>::max());
  }
  std::chrono::milliseconds Timeout() const { return std::chrono::milliseconds(timeoutMs_); }

  // Sends `request`, following up to kMaxRedirects redirects (301, 302 and 303 turn into a GET
  // without body; 307 and 308 repeat the request, and are refused when that would send its body
  // to another origin). The token goes only to the original origin.
  // Returns an error carrying TransportError, whose cause carries NetworkError, when no answer
  // arrives or a redirect is refused; an answer whose body broke off is returned with
  // bodyError set.
  // `progress`, when given, is called now and then while an exchange runs, on this thread.
  [[nodiscard]] Result<HttpResponse> Send(const HttpRequest& request,
                                          const ProgressFunc& progress = nullptr);

 private:
  void* acquire();
  void release(void* handle);

  std::atomic<long long> timeoutMs_{30000};
  std::mutex mu_;
  std::vector<void*> idle_;  // transfer handles waiting for the next request
};

}  // namespace nolt::api
