// Loopback servers for the tests: a real cpp-httplib server (plain HTTP or TLS) on 127.0.0.1 at
// a port the system picks, a socket that accepts connections but never answers, and a port
// nothing listens on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace nolt::testing {

// Register handlers on `http`, then Start() it; it stops when the object goes away. The socket
// listens from construction on, so a request made before Start() waits in the backlog.
template <class Http>
class BasicLoopbackServer {
 public:
  template <class... Args>
  explicit BasicLoopbackServer(Args&&... args)
      : http(std::forward<Args>(args)...), port_(http.bind_to_any_port("127.0.0.1")) {}
  ~BasicLoopbackServer() { Stop(); }
  BasicLoopbackServer(const BasicLoopbackServer&) = delete;
  BasicLoopbackServer& operator=(const BasicLoopbackServer&) = delete;

  // False when the port could not be bound, or a TLS server's certificate or key did not load.
  bool ok() const { return http.is_valid() && port_ > 0; }

  // Serves in a thread of its own; returns the base URL.
  std::string Start() {
    thread_ = std::thread([this] { http.listen_after_bind(); });
    return URL();
  }

  // cpp-httplib ignores a stop that comes before its listening loop has begun, and the thread
  // would then serve for ever: wait (a bounded while) until the loop runs.
  void Stop() {
    if (!thread_.joinable()) return;
    for (int i = 0; i < 2000 && !http.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    http.stop();
    thread_.join();
  }

  std::string URL() const {
    constexpr bool tls = std::is_base_of_v<httplib::SSLServer, Http>;
    return fmt::format("{}://127.0.0.1:{}", tls ? "https" : "http", port_);
  }
  int port() const { return port_; }

  Http http;

 private:
  int port_;
  std::thread thread_;
};

using LoopbackServer = BasicLoopbackServer<httplib::Server>;
// Constructed from the paths of a certificate and its key (PEM).
using TlsServer = BasicLoopbackServer<httplib::SSLServer>;

// Listens on 127.0.0.1 and never accepts: the system completes connections into the backlog,
// and nothing is ever read or written on them.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(fd_, 16) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nothing listens on: bound, then released.
inline int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

}  // namespace nolt::testing
