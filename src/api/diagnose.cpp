/*
 * Times each step of an HTTP GET and names the step at which it failed. Diagnose fills in limits,
 * parses the URL and gives one Prober up to two run() calls, which share a deadline and a curl
 * handle. During a run curl calls back into the Prober: the open-socket hook looks up and
 * connects, the header hook notes the first byte, and the progress hook stops a stalled handshake
 * or answer. These hooks write to the Probe that p_ points to, set by run() before the transfer
 * and cleared when it returns. classify and stagesOf then turn that Probe into the error stage and
 * the list of stages.
 */
#include "api/diagnose.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "api/transport.h"
#include "platform/net.h"
#include "util/quote.h"
#include "util/text.h"

// Where the times come from: the name lookup and every connection attempt are made here, one
// after another, and timed with our own clock around each step; the connected socket is then
// handed to the transfer library, whose own timing information gives the TLS handshake
// (application-connect time less connect time). The first byte is our clock when the first
// header line arrives, and the total is our clock once the body has been read. Because the
// attempts run one at a time on the calling thread, every event of a probe is recorded by that
// thread and needs no lock.

namespace nolt::api {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// The three step limits below add up to 20 s, more than the 15 s allowed for everything, so the
// overall deadline can end a step before its own limit does.
constexpr nanoseconds kDefaultTimeout = std::chrono::seconds(15);
constexpr nanoseconds kDefaultDialTimeout = std::chrono::seconds(5);
constexpr nanoseconds kDefaultTLSTimeout = std::chrono::seconds(5);
constexpr nanoseconds kDefaultHeaderTimeout = std::chrono::seconds(10);
constexpr long kMaxIdleConnections = 4;
constexpr long kKeepAliveSeconds = 30;

// Keeps the fraction: 1,500,000 ns gives 1.5, so a step shorter than a millisecond does not show
// up as zero in the report.
double millis(nanoseconds d) {
  return static_cast<double>(d.count()) / 1e6;
}

// Rounds up and never goes below zero: 0.2 ms gives 1 and a negative duration gives 0. run()
// relies on this to read 0 as "the deadline has passed" while any remaining time still counts.
long long wholeMillis(nanoseconds d) {
  return std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

// An IPv6 address has colons of its own, so it is put in brackets to keep the port apart: "::1"
// and 443 give "[::1]:443".
std::string hostPort(const std::string& ip, int port) {
  return ip.find(':') != std::string::npos ? fmt::format("[{}]:{}", ip, port)
                                           : fmt::format("{}:{}", ip, port);
}

// Turns an empty answer into an error, so a success from here holds at least one address.
Result<std::vector<std::string>> systemLookupNow(const std::string& host) {
  auto found = platform::lookupHost(host);
  if (!found)
    return failure(errorf("lookup {}: {}", quote(host), TransferPhrase(found.error().message())));
  if (found->empty()) return failure(errorf("lookup {}: no addresses", quote(host)));
  return found;
}

// The system's lookup cannot be interrupted, so it runs on a thread of its own and is waited
// for at most `limit`; a lookup still running then finishes unobserved.
Result<std::vector<std::string>> systemLookup(const std::string& host, nanoseconds limit) {
  // Both the waiting caller and the lookup thread hold this through a shared_ptr. When the caller
  // gives up first, the late result is written into memory that still exists and is freed with the
  // last owner; the host is copied into the thread for the same reason.
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<Result<std::vector<std::string>>> result;
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, host] {
      auto r = systemLookupNow(host);
      std::lock_guard lock(shared->mu);
      shared->result = std::move(r);
      shared->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // When no thread can be started, the lookup runs on the calling thread instead, and `limit`
    // does not apply to it.
    return systemLookupNow(host);
  }
  std::unique_lock lock(shared->mu);
  // The predicate covers a lookup that finished before the wait began, as well as a wake-up
  // without a result.
  if (!shared->cv.wait_for(lock, limit, [&] { return shared->result.has_value(); })) {
    return failure(errorf("lookup {}: timed out after {} ms", quote(host), wholeMillis(limit)));
  }
  return std::move(*shared->result);
}

struct Attempt {
  std::string network;
  std::string address;
  Clock::time_point start;
  nanoseconds duration{0};
  std::string error;
  // The duration test keeps an attempt that was never dialled, and so still stands at zero, from
  // passing as a success merely because it has no error.
  bool succeeded() const { return error.empty() && duration > nanoseconds(0); }
};

// One connection attempt limited to `limit`: the connected socket, or kNoSocket with the
// attempt's error filled in.
platform::Socket dialOne(const std::string& ip, int port, nanoseconds limit, Attempt& a) {
  // The deadline counts from a.start, so the caller must set that before the call. The duration is
  // taken straight after, for failures as well as successes.
  auto s = platform::connectTCP(ip, port, a.start + limit);
  a.duration = Clock::now() - a.start;
  if (!s) {
    a.error = fmt::format("connect {}: {}", a.address,
                          as<platform::ConnectTimedOut>(s.error())
                              ? fmt::format("timed out after {} ms", wholeMillis(limit))
                              : TransferPhrase(s.error().message()));
    return platform::kNoSocket;
  }
  return *s;
}

struct Target {
  std::string url;
  std::string scheme;
  std::string host;  // without brackets
  int port = 0;
};

// Error messages quote the URL through withoutUserInfo, so a password in the input does not end up
// in the report.
Result<Target> parseTarget(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return failure(Error("out of memory"));
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    return failure(errorf("parse URL {}: {}", quote(withoutUserInfo(url)),
                          TransferPhrase(curl_url_strerror(rc))));
  }
  // curl allocates the string it returns; it is copied and freed here, so the caller holds an
  // ordinary std::string. nullopt means the part is absent or could not be read.
  const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(u.get(), which, &value, flags) != CURLUE_OK) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  };
  // Whatever curl itself reads as user-info goes too, so no Basic authorization is ever sent.
  if (curl_url_set(u.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_OPTIONS, nullptr, 0) != CURLUE_OK) {
    return failure(Error("out of memory"));
  }
  // Read back after the user-info parts have been cleared, so the URL given to the transfer is the
  // stripped one.
  auto bare = part(CURLUPART_URL, 0);
  if (!bare) return failure(Error("out of memory"));
  Target t;
  t.url = std::move(*bare);
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  // CURLU_DEFAULT_PORT supplies the scheme's own port when the URL names none, 443 for https for
  // example; dial() and the resolve entry both need an actual number.
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || (*scheme != "http" && *scheme != "https")) {
    return failure(errorf("unsupported protocol in {}", quote(withoutUserInfo(url))));
  }
  if (!host || host->empty() || !port)
    return failure(errorf("no host in {}", quote(withoutUserInfo(url))));
  t.scheme = *scheme;
  t.host = *host;
  // curl gives an IPv6 host in brackets. They come off here, "[::1]" to "::1", because the address
  // is used bare for the literal check and the connection; hostPort puts them back for display.
  if (t.host.size() >= 2 && t.host.front() == '[' && t.host.back() == ']') {
    t.host = t.host.substr(1, t.host.size() - 2);
  }
  t.port = std::atoi(port->c_str());
  return t;
}

// What one request saw.
struct Probe {
  Clock::time_point start;
  // Started and done are separate flags so that a step left midway, for instance by a Resolver
  // that throws, is still put down to that step by classify. The TLS pair below works the same
  // way.
  bool dnsStarted = false, dnsDone = false;
  nanoseconds dnsDuration{0};
  std::string dnsError;
  std::vector<std::string> addrs;
  std::vector<Attempt> attempts;
  bool tlsStarted = false, tlsDone = false;
  Clock::time_point tlsStart;
  nanoseconds tlsDuration{0};
  std::string tlsError;
  // Both count from `start`, so ttfb already contains the lookup, the connection and the
  // handshake. The stages overlap and do not add up to total.
  nanoseconds ttfb{0}, total{0};
  int status = 0;
  std::string proto, remoteAddr;
  bool reused = false, wroteRequest = false, gotConn = false, gotFirstByte = false;
  bool dialed = false;  // the library asked for a new connection
  // Holds the error of the latest failed address and is not cleared when a later address connects,
  // so it is to be read together with gotConn.
  std::string dialError;
  std::string abortReason;  // why a time limit of ours stopped the transfer
  std::string error, errorStage;
  std::vector<DiagnoseStage> stages;
};

// The checks follow the order of the steps, and the earliest one that failed gives the stage. If
// the first of two addresses is refused, the second connects and the handshake then stalls, one
// attempt succeeded, so "connect" is passed over and the answer is "tls".
std::string classify(const Probe& p) {
  if ((p.dnsStarted && !p.dnsDone) || !p.dnsError.empty()) return "dns";
  // none_of is true for an empty list, so without the first test a failure on a reused connection,
  // which has no attempts, would be called "connect".
  if (!p.attempts.empty() && std::none_of(p.attempts.begin(), p.attempts.end(),
                                          [](const Attempt& a) { return a.succeeded(); })) {
    return "connect";
  }
  if (p.tlsStarted && (!p.tlsDone || !p.tlsError.empty())) return "tls";
  if (p.gotConn || p.wroteRequest) return "header";
  return "request";
}

// Lists just the steps that were begun, with one "connect" entry for each address tried. An https
// request whose first address is refused gives dns, connect, connect, tls, ttfb, total; a request
// that was never built gives total alone.
std::vector<DiagnoseStage> stagesOf(const Probe& p) {
  std::vector<DiagnoseStage> out;
  if (p.dnsDuration > nanoseconds(0) || !p.dnsError.empty() || p.dnsStarted) {
    std::string joined;
    for (const auto& a : p.addrs)
      joined += (joined.empty() ? "" : ", ") + a;
    out.push_back({"dns", millis(p.dnsDuration), joined, p.dnsError});
  }
  for (const auto& a : p.attempts) {
    out.push_back({"connect", millis(a.duration), a.network + " " + a.address, a.error});
  }
  if (p.tlsDuration > nanoseconds(0) || !p.tlsError.empty() || p.tlsStarted) {
    out.push_back({"tls", millis(p.tlsDuration), "", p.tlsError});
  }
  if (p.gotFirstByte) out.push_back({"ttfb", millis(p.ttfb), "", ""});
  out.push_back({"total", millis(p.total), "", ""});
  return out;
}

// An unknown version gives an empty string, which the JSON table then leaves out.
std::string protocolName(long version) {
  switch (version) {
    case CURL_HTTP_VERSION_1_0:
      return "HTTP/1.0";
    case CURL_HTTP_VERSION_1_1:
      return "HTTP/1.1";
    case CURL_HTTP_VERSION_2_0:
      return "HTTP/2.0";
    case CURL_HTTP_VERSION_3:
      return "HTTP/3.0";
    default:
      return "";
  }
}

// One transfer handle serving both requests, so the second may reuse the first's connection.
class Prober {
 public:
  // A constructor has no result to report failure with, so a handle or list that could not be
  // created stays null and run() turns that into a "request" error.
  Prober(Target target, const DiagnoseOptions& opts, TrustSettings trust, Clock::time_point end)
      : target_(std::move(target)), opts_(opts), trust_(std::move(trust)), end_(end) {
    // curl's global setup is done once for the process, however many Probers are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle_ = curl_easy_init();
    headers_ = curl_slist_append(nullptr, "User-Agent: nolt-net-diagnose");
    // The library would add an Accept header of its own; the probe sends no other header.
    if (headers_) headers_ = curl_slist_append(headers_, "Accept:");
    // The library must not look the name up itself: the lookup is ours, made inside the
    // open-socket hook, and this placeholder only gets it there.
    if (!platform::isIPLiteral(target_.host)) {
      resolve_ = curl_slist_append(
          nullptr, fmt::format("{}:{}:127.0.0.1", target_.host, target_.port).c_str());
    }
  }
  ~Prober() {
    // The handle goes first because its options still point at the two lists. Freeing a null list
    // does nothing.
    if (handle_) curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
    curl_slist_free_all(resolve_);
  }
  // A copy would free the same handle and lists twice, and curl holds `this` as the data for its
  // callbacks.
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;

  Probe run();

 private:
  static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr*);
  // Tells curl that the socket from onOpenSocket is already connected. Otherwise it would go on to
  // connect that socket to the placeholder address.
  static int onSockOpt(void*, curl_socket_t, curlsocktype) {
    return CURL_SOCKOPT_ALREADY_CONNECTED;
  }
  static std::size_t onHeader(char*, std::size_t size, std::size_t count, void* self);
  // The body is thrown away, but its full size must be returned, since curl takes a smaller number
  // as a write error and stops.
  static std::size_t onBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
  }
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  curl_socket_t dial();

  Target target_;
  DiagnoseOptions opts_;
  TrustSettings trust_;
  Clock::time_point end_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  curl_slist* resolve_ = nullptr;
  // Null outside run(), because the Probe it points to is a local variable there.
  Probe* p_ = nullptr;  // the probe being run
  // curl reports its times as offsets from the start of a transfer; this places them on our own
  // clock.
  Clock::time_point curlStart_;
  // Kept from one run to the next, because a reused connection is not dialled and so brings no
  // address with it.
  std::string lastRemote_;
};

curl_socket_t Prober::onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr*) {
  auto* me = static_cast<Prober*>(self);
  if (purpose != CURLSOCKTYPE_IPCXN || me->p_ == nullptr) return CURL_SOCKET_BAD;
  // An exception must not travel up through curl's C code. A bad socket makes curl give up the
  // connection, and run() then works out the error.
  try {
    return me->dial();
  } catch (...) {
    return CURL_SOCKET_BAD;
  }
}

// Looks the host up and tries its addresses in order until one connects, recording each step in
// the current Probe. The socket it returns belongs to curl from then on, which also closes it.
curl_socket_t Prober::dial() {
  Probe& p = *p_;
  // Set before anything can fail, so run() can tell a failed new connection from a reused one.
  p.dialed = true;
  const auto left = [&] { return std::max(nanoseconds(0), end_ - Clock::now()); };
  std::vector<std::string> addrs;
  if (platform::isIPLiteral(target_.host)) {
    addrs.push_back(target_.host);
  } else {
    p.dnsStarted = true;
    const auto started = Clock::now();
    // The system's lookup has no option of its own and borrows DialTimeout, cut down to what
    // remains: with 5 s set and 3 s left it gets 3 s.
    auto found = opts_.Resolver ? opts_.Resolver(target_.host)
                                : systemLookup(target_.host, std::min(opts_.DialTimeout, left()));
    p.dnsDuration = Clock::now() - started;
    p.dnsDone = true;
    if (!found) {
      p.dnsError = found.error().message();
      p.dialError = p.dnsError;
      return CURL_SOCKET_BAD;
    }
    // The system's lookup has already made this an error; the test is for a Resolver supplied by
    // the caller.
    if (found->empty()) {
      p.dnsError = fmt::format("lookup {}: no addresses", quote(target_.host));
      p.dialError = p.dnsError;
      return CURL_SOCKET_BAD;
    }
    p.addrs = *found;
    addrs = *found;
  }
  for (const auto& ip : addrs) {
    // The entry is added before dialling so that failed attempts are listed too. The reference `a`
    // stays valid because the vector does not grow again until the next address.
    p.attempts.push_back({"tcp", hostPort(ip, target_.port), Clock::now(), {}, {}});
    Attempt& a = p.attempts.back();
    const nanoseconds limit = std::min(opts_.DialTimeout, left());
    // Once the deadline has passed, the limit is zero and the address is not dialled. It still
    // gets its entry, with a zero duration and the "timed out" error set below.
    platform::Socket s =
        limit > nanoseconds(0) ? dialOne(ip, target_.port, limit, a) : platform::kNoSocket;
    if (s == platform::kNoSocket) {
      if (a.error.empty()) a.error = fmt::format("connect {}: timed out", a.address);
      p.dialError = a.error;
      continue;
    }
    p.gotConn = true;
    p.remoteAddr = a.address;
    if (target_.scheme == "https") {
      p.tlsStarted = true;
      // The handshake begins once curl has the socket. This time serves the timeout and a failed
      // handshake; a completed one is measured from curl's figures.
      p.tlsStart = Clock::now();
    }
    return static_cast<curl_socket_t>(s);
  }
  if (addrs.empty()) p.dialError = "no address to connect to";
  return CURL_SOCKET_BAD;
}

std::size_t Prober::onHeader(char*, std::size_t size, std::size_t count, void* self) {
  auto* me = static_cast<Prober*>(self);
  Probe& p = *me->p_;
  // curl calls this for each header line, and the first one alone sets the time.
  if (!p.gotFirstByte) {
    p.gotFirstByte = true;
    p.ttfb = Clock::now() - p.start;
  }
  return size * count;
}

// Called by the library at least about once a second while a transfer waits; it enforces the
// handshake and header limits, which the library has no separate options for.
int Prober::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* me = static_cast<Prober*>(self);
  Probe& p = *me->p_;
  const auto now = Clock::now();
  curl_off_t appConnect = 0, preTransfer = 0;
  curl_easy_getinfo(me->handle_, CURLINFO_APPCONNECT_TIME_T, &appConnect);
  curl_easy_getinfo(me->handle_, CURLINFO_PRETRANSFER_TIME_T, &preTransfer);
  // curl leaves this time at zero until the handshake is complete, so zero after TLSTimeout means
  // it is still going on. tlsStarted is false for plain http and for a reused connection, which
  // skips the check.
  if (p.tlsStarted && appConnect == 0 && now - p.tlsStart > me->opts_.TLSTimeout) {
    p.abortReason =
        fmt::format("TLS handshake timed out after {} ms", wholeMillis(me->opts_.TLSTimeout));
    // A non-zero return makes curl abort the transfer; run() then reports abortReason in place of
    // curl's general message.
    return 1;
  }
  if (preTransfer > 0 && !p.gotFirstByte) {
    // preTransfer is in microseconds from the start of the transfer: 120,000 puts the request 120
    // ms after curlStart_, so with a 10 s limit the first call later than 10.12 s stops it.
    const auto written = me->curlStart_ + std::chrono::microseconds(preTransfer);
    if (now - written > me->opts_.HeaderTimeout) {
      p.abortReason = fmt::format("timed out waiting for the answer's header after {} ms",
                                  wholeMillis(me->opts_.HeaderTimeout));
      return 1;
    }
  }
  return 0;
}

// Makes one GET and returns what was seen. Transfer failures are put in error and errorStage, so
// the caller checks whether error is empty.
Probe Prober::run() {
  Probe p;
  p.start = Clock::now();
  p_ = &p;
  // Clears p_ on each way out, including an exception, so that no later callback reaches the dead
  // local Probe.
  struct Done {
    Prober* me;
    ~Done() { me->p_ = nullptr; }
  } done{this};
  const auto finish = [&](std::string stage, std::string error) {
    // total must be set before stagesOf is called, as that copies it into the last stage.
    p.total = Clock::now() - p.start;
    p.errorStage = std::move(stage);
    p.error = std::move(error);
    p.stages = stagesOf(p);
    return p;
  };
  if (!handle_ || !headers_ || (!resolve_ && !platform::isIPLiteral(target_.host))) {
    return finish("request", "build request: out of memory");
  }
  const long long left = wholeMillis(end_ - Clock::now());
  if (left <= 0) {
    return finish("request", "the diagnosis ran out of time before this request");
  }

  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* h = handle_;
  // A long can be 32 bits wide, and a 30-day limit is 2,592,000,000 ms, more than it can hold. The
  // cap of 2^30 ms is about 12 days.
  const long limit = static_cast<long>(std::min<long long>(left, 1L << 30));
  SetTransferBasics(h, target_.url, headers_, limit, errbuf, trust_);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, kMaxIdleConnections);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  // The connection is made here, straight to the server; a proxy would be measured instead.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  if (resolve_) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve_);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, onSockOpt);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  // curl does not call the progress function by default; without this line the handshake and
  // header limits would not be kept.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  // Our lookup and dialling happen inside what curl counts as connecting, so that phase gets all
  // the time left, while dial() and onProgress apply the finer limits.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limit);

  curlStart_ = Clock::now();
  const CURLcode rc = curl_easy_perform(h);
  // errbuf ends with this call but the handle lives on, so curl must drop the pointer. The text
  // already written can still be read below.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

  curl_off_t connectAt = 0, appConnectAt = 0, preTransfer = 0;
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectAt);
  curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &appConnectAt);
  curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &preTransfer);
  if (p.tlsStarted && appConnectAt > 0) {
    p.tlsDone = true;
    // With connect at 40,000 and application-connect at 95,000 microseconds, the handshake took 55
    // ms.
    p.tlsDuration = std::chrono::microseconds(std::max<curl_off_t>(0, appConnectAt - connectAt));
  }
  // The transfer got as far as sending without the open-socket hook being called, so curl took a
  // connection it had kept.
  if (!p.dialed && preTransfer > 0) {
    p.reused = true;
    p.gotConn = true;
    p.remoteAddr = lastRemote_;
  }
  if (preTransfer > 0 && (!p.tlsStarted || p.tlsDone)) p.wroteRequest = true;
  if (!p.remoteAddr.empty()) lastRemote_ = p.remoteAddr;

  if (rc == CURLE_OK) {
    long status = 0, version = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
    p.status = static_cast<int>(status);
    p.proto = protocolName(version);
    return finish("", "");
  }
  std::string error;
  long verifyResult = 0;
  curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
  // The most exact explanation comes first. curl knows just that a callback stopped it or that it
  // got a bad socket, so our own reasons go before its text. The gotConn test leaves out the error
  // of an address that failed before another one connected.
  if (!p.abortReason.empty()) {
    error = p.abortReason;
  } else if (p.dialed && !p.dialError.empty() && !p.gotConn) {
    error = p.dialError;
  } else if (auto refused = CertificateProblem(rc, verifyResult, errbuf, target_.host, trust_)) {
    error = *refused;
  } else {
    error = TransferPhrase(errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc));
  }
  // curl has no figure for an unfinished handshake, so our clock gives the time spent. This has to
  // precede finish, which copies the duration and error into the stages.
  if (p.tlsStarted && !p.tlsDone) {
    p.tlsDuration = Clock::now() - p.tlsStart;
    p.tlsError = error;
  }
  std::string stage = classify(p);
  return finish(std::move(stage), std::move(error));
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const DiagnoseReport& r) {
  j = fields::write(r);
}

std::string DiagnoseURL(std::string_view base) {
  while (!base.empty() && base.back() == '/')
    base.remove_suffix(1);
  // A password written into the address is neither shown nor sent, as with every other request.
  return withoutUserInfo(base) + "/health";
}

DiagnoseReport Diagnose(std::string_view base, DiagnoseOptions opts) {
  // Stripped here as well, so that a base made up of nothing but slashes is caught by the empty
  // check below.
  while (!base.empty() && base.back() == '/')
    base.remove_suffix(1);
  DiagnoseReport report;
  report.URL = DiagnoseURL(base);
  if (base.empty()) {
    report.ErrorStage = "request";
    report.Error = "API URL is empty";
    return report;
  }
  const auto orDefault = [](nanoseconds v, nanoseconds d) { return v > nanoseconds(0) ? v : d; };
  // Defaults go in before the deadline is worked out; a Timeout left at zero would make it pass at
  // once.
  opts.Timeout = orDefault(opts.Timeout, kDefaultTimeout);
  opts.DialTimeout = orDefault(opts.DialTimeout, kDefaultDialTimeout);
  opts.TLSTimeout = orDefault(opts.TLSTimeout, kDefaultTLSTimeout);
  opts.HeaderTimeout = orDefault(opts.HeaderTimeout, kDefaultHeaderTimeout);
  const auto start = Clock::now();
  // One deadline covers both requests, and reading the trust settings counts toward it too. If the
  // first request takes 12 of 15 s, the second has 3 s at most.
  const auto end = start + opts.Timeout;

  // A request that cannot even be built is a failure of the "request" stage, timed like the rest.
  const auto unbuilt = [&](const Error& err) {
    Probe p;
    p.total = Clock::now() - start;
    report.TotalMS = millis(p.total);
    report.Stages = stagesOf(p);
    report.ErrorStage = "request";
    report.Error = fmt::format("build request: {}", err.message());
    return report;
  };
  auto target = parseTarget(report.URL);
  if (!target) return unbuilt(target.error());
  TrustSettings trust;
  if (opts.TLSConfig) {
    trust = *opts.TLSConfig;
  } else if (auto fromEnv = TrustFromEnvironment()) {
    trust = std::move(*fromEnv);
  } else {
    return unbuilt(fromEnv.error());
  }

  // Both runs use this one object, because the connection to be reused is kept inside its curl
  // handle.
  Prober prober(std::move(*target), opts, std::move(trust), end);
  Probe first = prober.run();
  report.OK = first.error.empty();
  report.Status = first.status;
  report.HTTPVersion = first.proto;
  report.RemoteAddr = first.remoteAddr;
  report.DNSMS = millis(first.dnsDuration);
  // Takes the attempt that connected, not the sum: a refusal after 3 ms followed by a connection
  // in 20 ms gives 20. If none connected, the first attempt's time is used below.
  for (const auto& a : first.attempts) {
    if (a.succeeded()) {
      report.ConnectMS = millis(a.duration);
      break;
    }
  }
  if (report.ConnectMS == 0 && !first.attempts.empty()) {
    report.ConnectMS = millis(first.attempts.front().duration);
  }
  report.TLSMS = millis(first.tlsDuration);
  report.TTFBMS = millis(first.ttfb);
  report.TotalMS = millis(first.total);
  report.Stages = first.stages;
  if (!report.OK) {
    report.ErrorStage = first.errorStage;
    report.Error = first.error;
    return report;
  }
  // A failure here leaves OK and Error alone, since those describe the first request; it is told
  // through ReuseError.
  if (opts.Requests != 1) {
    Probe second = prober.run();
    report.Reused = second.reused;
    report.ReuseMS = millis(second.total);
    report.ReuseError = second.error;
  }
  return report;
}

}  // namespace nolt::api
