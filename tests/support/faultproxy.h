// A TCP proxy on 127.0.0.1 in front of a loopback server that breaks chosen exchanges the way a
// flaky network or a crashing server does: the request reaches the server whole, and only the
// way back is broken. It reads HTTP/1.1 one exchange at a time and keeps the client's connection
// open between exchanges, so a client's reuse of a connection (and whatever it does when one
// dies under it) is exercised as against a real server.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nolt::testing {

// What the proxy does to an exchange its rule matches.
enum class Fault {
  Pass,               // forwards both ways
  DropAnswer,         // the server answers; the client's connection closes before any of it
  Delay,              // the answer is held back for the rule's delay, then passed on
  ResetMidBody,       // the headers and half the body go back, then the connection is reset
  CloseAfterHeaders,  // the headers go back, then the connection closes
};

struct FaultRule {
  // The start of the request line: "POST /v1/quotations/export" matches that method and path
  // (and any longer path); "" matches every request.
  std::string match;
  Fault fault = Fault::Pass;
  // How many matching exchanges are broken before the rest pass; -1: every one.
  int times = -1;
  std::chrono::milliseconds delay{0};
};

class FaultProxy {
 public:
  // Forwards to 127.0.0.1:`upstreamPort`; listens from construction on.
  explicit FaultProxy(int upstreamPort);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Replaces the rule for the exchanges that follow.
  void setRule(FaultRule rule);
  // How many requests whose request line starts with `match` were sent on to the server.
  int forwarded(std::string_view match) const;
  // Connections the client opened to the proxy so far.
  int connections() const { return connections_.load(); }

 private:
  void acceptLoop();
  void serve(int clientFd);
  // The rule's fault for this request line, counting it against the rule's times.
  FaultRule take(std::string_view requestLine);

  int upstreamPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  FaultRule rule_;
  std::vector<std::string> forwarded_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace nolt::testing
