// The step-by-step connection against a listener on loopback, on every system the platform layer
// is built for (the Windows build runs this under Wine).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>

#include "platform/net.h"
#include "platform/syserror.h"
#include "testing.h"

namespace nolt::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 at a port the system picks; it never accepts, which a
// connection does not need to complete.
class Listener {
 public:
  Listener() {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    s_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(s_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s_, 4) != 0 ||
        getsockname(s_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() {
    close();
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const {
    return port_;
  }
  void close() {
    if (s_ == static_cast<decltype(s_)>(kNoSocket)) return;
#ifdef _WIN32
    closesocket(s_);
#else
    ::close(s_);
#endif
    s_ = static_cast<decltype(s_)>(kNoSocket);
  }

 private:
#ifdef _WIN32
  SOCKET s_;
#else
  int s_;
#endif
  int port_ = 0;
};

TEST(Net, NumericAddressesAreLiteralsAndNamesAreNot) {
  for (const char* literal : {"127.0.0.1", "::1", "fe80::1", "2001:db8::8:800:200c:417a"})
    EXPECT_TRUE(isIPLiteral(literal)) << literal;
  for (const char* other : {"localhost", "", "[::1]", "1.2.3", "127.0.0.1:80", "quotes.example"})
    EXPECT_FALSE(isIPLiteral(other)) << other;
}

TEST(Net, LookupGivesNumericAddresses) {
  auto found = lookupHost("127.0.0.1");
  ASSERT_OK(found);
  EXPECT_EQ(*found, std::vector<std::string>{"127.0.0.1"});
  found = lookupHost("localhost");
  ASSERT_OK(found);
  ASSERT_FALSE(found->empty());
  for (const auto& a : *found)
    EXPECT_TRUE(isIPLiteral(a)) << a;
  // A name under a reserved domain that never resolves fails with the resolver's reason.
  found = lookupHost("no-such-host.invalid");
  ASSERT_FALSE(found);
  EXPECT_FALSE(found.error().message().empty());
}

TEST(Net, ConnectsToAListenerAndReportsARefusal) {
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  auto s = connectTCP("127.0.0.1", listener.port(), Clock::now() + 5s);
  ASSERT_OK(s);
  EXPECT_NE(*s, kNoSocket);
  closeSocket(*s);

  // With the listener gone, the same port refuses, and the reason reads the same everywhere.
  listener.close();
  s = connectTCP("127.0.0.1", listener.port(), Clock::now() + 5s);
  ASSERT_FALSE(s);
  const SystemError* reason = as<SystemError>(s.error());
  ASSERT_NE(reason, nullptr) << s.error().message();
  EXPECT_EQ(reason->code, ECONNREFUSED);
  std::string text = s.error().message();
  std::transform(text.begin(), text.end(), text.begin(), ::tolower);
  EXPECT_EQ(text, "connection refused");

  // Text that is no numeric address is turned down before any connection is tried.
  EXPECT_FALSE(connectTCP("localhost", listener.port(), Clock::now() + 5s));
}

}  // namespace
}  // namespace nolt::platform
