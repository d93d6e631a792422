/*
 * Resolves host names and opens TCP connections through POSIX sockets. A text from lookupHost can
 * go to connectTCP, which starts a non-blocking connect, waits in poll until the deadline and then
 * reads the outcome from the socket. No state is kept between calls: address lists are freed on
 * return, and connectTCP closes its socket unless it succeeds.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/net_addresses.h"
#include "platform/syserror.h"

namespace nolt::platform {
namespace {

using Clock = std::chrono::steady_clock;

Error socketError(int code) {
  return Error::withPayload(std::strerror(code), SystemError{code});
}

}  // namespace

bool isIPLiteral(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

Result<std::vector<std::string>> lookupHost(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
    return failure(Error(gai_strerror(rc)));
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
  return detail::numericAddresses(found);
}

Result<Socket> connectTCP(const std::string& ip, int port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric-only flags keep the resolver from starting a name lookup, which the deadline could not
  // bound.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* addr = nullptr;
  if (int rc = getaddrinfo(ip.c_str(), std::to_string(port).c_str(), &hints, &addr); rc != 0) {
    return failure(Error(gai_strerror(rc)));
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(addr, freeaddrinfo);
  const int s = socket(addr->ai_family, addr->ai_socktype, addr->ai_protocol);
  if (s < 0) return failure(socketError(errno));
  const auto fail = [s](int code) {
    close(s);
    return failure(socketError(code));
  };
  const int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) return fail(errno);
  if (connect(s, addr->ai_addr, addr->ai_addrlen) == 0) return s;
  // After EINTR the attempt goes on in the background, so it is waited for like EINPROGRESS, not
  // restarted.
  if (errno != EINPROGRESS && errno != EINTR) return fail(errno);
  pollfd p{};
  p.fd = s;
  p.events = POLLOUT;
  int ready = 0;
  for (;;) {
    // Recomputed each pass so that signals cannot stretch the wait; rounding up turns 0.4 ms left
    // into 1, not an early timeout.
    const long long left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    ready = left > 0 ? poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30))) : 0;
    if (ready >= 0 || errno != EINTR) break;
  }
  if (ready < 0) return fail(errno);
  if (ready == 0) {
    close(s);
    return failure(Error::withPayload("timed out", ConnectTimedOut{}));
  }
  // poll also wakes for a failed attempt; SO_ERROR tells the two apart, with 0 meaning connected.
  int soErr = 0;
  socklen_t len = sizeof soErr;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) soErr = errno;
  if (soErr != 0) return fail(soErr);
  return s;
}

void closeSocket(Socket s) {
  close(s);
}

}  // namespace nolt::platform
