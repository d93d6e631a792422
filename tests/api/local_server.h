// A real HTTP server on 127.0.0.1 for the client tests: register handlers on `http`, then
// Start() it; it stops when the object goes away.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

namespace nolt::api::testing {

class LocalServer {
 public:
  // The socket listens from here on, so a request made before Start() waits in the backlog.
  LocalServer() : port_(http.bind_to_any_port("127.0.0.1")) {}
  ~LocalServer() {
    if (!thread_.joinable()) return;
    for (int i = 0; i < 2000 && !http.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    http.stop();
    thread_.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Serves in a thread of its own; returns the base URL.
  std::string Start() {
    thread_ = std::thread([this] { http.listen_after_bind(); });
    return URL();
  }
  std::string URL() const { return fmt::format("http://127.0.0.1:{}", port_); }
  int port() const { return port_; }

  httplib::Server http;

 private:
  int port_;
  std::thread thread_;
};

}  // namespace nolt::api::testing
