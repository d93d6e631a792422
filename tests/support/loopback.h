// Loopback servers for the connection tests: an HTTPS server with a certificate from a test
// authority, and a socket that accepts connections but never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

namespace nolt::testing {

class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key)
      : http(cert.c_str(), key.c_str()), port_(http.bind_to_any_port("127.0.0.1")) {}
  ~TlsServer() {
    if (!thread_.joinable()) return;
    for (int i = 0; i < 2000 && !http.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    http.stop();
    thread_.join();
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  bool ok() const { return http.is_valid() && port_ > 0; }
  std::string Start() {
    thread_ = std::thread([this] { http.listen_after_bind(); });
    return URL();
  }
  std::string URL() const { return fmt::format("https://127.0.0.1:{}", port_); }
  int port() const { return port_; }

  httplib::SSLServer http;

 private:
  int port_;
  std::thread thread_;
};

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
