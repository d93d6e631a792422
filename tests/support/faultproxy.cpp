/*
 * Stands between an HTTP client and a server on loopback and spoils chosen answers, to show how
 * the client copes. One thread accepts connections and starts a worker for each; a worker reads a
 * request, forwards it, collects the whole answer and only then asks for the rule to apply. The
 * server has therefore handled a request before its answer is dropped, delayed or cut. The rule,
 * the log of forwarded requests and the worker list are shared under mu_, while stopping_ ends the
 * waits on sockets.
 */
#include "faultproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace nolt::testing {
namespace {

// Far above any exchange of the tests; a peer sending more is cut off.
constexpr std::size_t kHeadLimit = 1 << 20;
constexpr std::size_t kBodyLimit = std::size_t{600} << 20;

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters because tolower is undefined for the negative values a plain char can hold.
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads from one socket, keeping what arrived past the part asked for.
class Reader {
 public:
  explicit Reader(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // Everything up to and including the blank line after the headers; nullopt at the end of the
  // stream or past the limit.
  std::optional<std::string> head() {
    for (;;) {
      // Body bytes that came along stay buffered: after "GET / HTTP/1.1\r\n\r\nxyz" the next read
      // starts at "xyz".
      if (std::size_t end = buf_.find("\r\n\r\n"); end != std::string::npos) {
        std::string out = buf_.substr(0, end + 4);
        buf_.erase(0, end + 4);
        return out;
      }
      // Tested after the search, so a complete head is returned even when body bytes behind it
      // take the buffer past the limit.
      if (buf_.size() > kHeadLimit || !fill()) return std::nullopt;
    }
  }

  std::optional<std::string> exactly(std::size_t n) {
    while (buf_.size() < n) {
      if (!fill()) return std::nullopt;
    }
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
  }

  // Everything until the peer closes.
  std::string rest() {
    // The limit is checked before each read, so the result can exceed it by up to one chunk. End
    // of stream, an error and shutdown all end the loop alike, and what has arrived is returned.
    while (buf_.size() < kBodyLimit && fill()) {
    }
    return std::exchange(buf_, {});
  }

 private:
  // Appends one chunk to the buffer; false on end of stream, error or shutdown. Polling in slices
  // of 100 ms keeps a silent peer from holding up the destructor, which joins this thread.
  bool fill() {
    for (;;) {
      if (stopping_) return false;
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, 100);
      if (ready == 0) continue;
      if (ready < 0) return false;
      char chunk[65536];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  }

  int fd_;
  const std::atomic<bool>& stopping_;
  std::string buf_;
};

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE that would
    // end the process. A send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A parsed message head: its first line and its header lines, without the line ends.
struct Head {
  std::string start;
  std::vector<std::string> fields;

  // Gives the first field of that name in any letter case, or an empty string if there is none.
  // The colon in the compared text keeps "Content" from matching "Content-Length".
  std::string value(std::string_view name) const {
    const std::string want = lower(name) + ":";
    for (const auto& f : fields) {
      if (lower(f.substr(0, want.size())) == want) {
        std::string v = f.substr(want.size());
        v.erase(0, v.find_first_not_of(" \t"));
        return v;
      }
    }
    return {};
  }
  void drop(std::string_view name) {
    const std::string want = lower(name) + ":";
    std::erase_if(fields,
                  [&](const std::string& f) { return lower(f.substr(0, want.size())) == want; });
  }
  std::string text() const {
    std::string out = start + "\r\n";
    for (const auto& f : fields)
      out += f + "\r\n";
    return out + "\r\n";
  }
};

Head parseHead(std::string_view text) {
  Head h;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    // May step past the end when the last line has no line end; the loop condition then stops
    // before the text is used again.
    at = end + 2;
    if (line.empty()) break;
    if (first) {
      h.start = std::move(line);
      first = false;
    } else {
      h.fields.push_back(std::move(line));
    }
  }
  return h;
}

std::size_t contentLength(const Head& h) {
  const std::string v = h.value("Content-Length");
  std::size_t n = 0;
  // A missing or non-numeric value leaves n at 0, so no body is read.
  std::from_chars(v.data(), v.data() + v.size(), n);
  return n;
}

int connectUpstream(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes with a reset instead of an orderly end, as a crashing peer's system does.
void resetAndClose(int fd) {
  // Lingering switched on with a time of zero makes close discard unsent data and send a reset.
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

}  // namespace

// Binding to port 0 lets the system pick a free port, which getsockname reads back. The thread
// starts last, once port_ is set; after a failure it is not started at all, which the destructor
// allows for.
FaultProxy::FaultProxy(int upstreamPort) : upstreamPort_(upstreamPort) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return;
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// The order matters: the acceptor is joined first so that no worker can be added afterwards, and
// the workers are joined without the lock because serve() takes mu_ itself and would deadlock.
FaultProxy::~FaultProxy() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    workers.swap(workers_);
  }
  for (auto& w : workers)
    w.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

void FaultProxy::setRule(FaultRule rule) {
  std::lock_guard lock(mu_);
  rule_ = std::move(rule);
}

int FaultProxy::forwarded(std::string_view match) const {
  std::lock_guard lock(mu_);
  return static_cast<int>(
      std::count_if(forwarded_.begin(), forwarded_.end(),
                    [&](const std::string& line) { return line.starts_with(match); }));
}

FaultRule FaultProxy::take(std::string_view requestLine) {
  std::lock_guard lock(mu_);
  // A positive count runs down with each match, zero matches nothing more, and a negative count
  // never runs out: with times at 2, two matching requests are hit and the third passes.
  if (rule_.fault == Fault::Pass || rule_.times == 0 || !requestLine.starts_with(rule_.match)) {
    return FaultRule{};
  }
  if (rule_.times > 0) --rule_.times;
  return rule_;
}

void FaultProxy::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // A timeout leads back to the stopping_ check, so shutdown is noticed within about 50 ms.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    ++connections_;
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// One client connection, one exchange after another. Each request goes to the server on a
// connection of its own that the server closes after answering, so the answer's end is the
// stream's end whatever framing the server chose.
void FaultProxy::serve(int clientFd) {
  Reader client(clientFd, stopping_);
  for (;;) {
    auto headText = client.head();
    if (!headText) break;
    Head request = parseHead(*headText);
    auto body = client.exactly(contentLength(request));
    if (!body) break;
    request.drop("Connection");
    // Makes the server close after its answer, which rest() below relies on to know where the
    // answer ends.
    request.fields.push_back("Connection: close");

    int up = connectUpstream(upstreamPort_);
    if (up < 0) break;
    const bool sent = sendAll(up, request.text() + *body);
    Reader server(up, stopping_);
    std::string answer = sent ? server.rest() : std::string();
    ::close(up);
    if (!sent) break;
    {
      // Logged before a fault is chosen, so a request whose answer is then dropped still counts as
      // forwarded.
      std::lock_guard lock(mu_);
      forwarded_.push_back(request.start);
    }

    const std::size_t split = answer.find("\r\n\r\n");
    // An answer without a complete head closes the client connection before take() runs, so it
    // uses up none of the rule's count.
    if (split == std::string::npos) break;
    Head response = parseHead(std::string_view(answer).substr(0, split + 4));
    std::string answerBody = answer.substr(split + 4);
    // Framed by its length for the client, whose connection stays open.
    response.drop("Connection");
    // A chunked body is passed on with its chunk marks still in it, so its header must stay. Any
    // other body gets the length counted here, since the server may have marked its end only by
    // closing.
    if (lower(response.value("Transfer-Encoding")).find("chunked") == std::string::npos) {
      response.drop("Content-Length");
      response.fields.push_back("Content-Length: " + std::to_string(answerBody.size()));
    }

    const FaultRule rule = take(request.start);
    if (rule.fault == Fault::DropAnswer) break;
    if (rule.fault == Fault::Delay) {
      const auto until = std::chrono::steady_clock::now() + rule.delay;
      // Sleeps in short steps so that shutdown can cut a long delay short; the full answer is then
      // sent as usual.
      while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (rule.fault == Fault::CloseAfterHeaders) {
      sendAll(clientFd, response.text());
      break;
    }
    if (rule.fault == Fault::ResetMidBody) {
      // The header still announces the whole body: of 11 bytes the client is promised 11 and gets
      // 5.
      sendAll(clientFd, response.text() + answerBody.substr(0, answerBody.size() / 2));
      // Let the part sent reach the client before the reset discards what is queued.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      resetAndClose(clientFd);
      // Returns instead of breaking out because the descriptor is already closed; a second close
      // could hit one that another thread has just been given.
      return;
    }
    if (!sendAll(clientFd, response.text() + answerBody)) break;
  }
  ::close(clientFd);
}

}  // namespace nolt::testing
