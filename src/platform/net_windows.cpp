// Winsock side of the step-by-step connection. The reasons of the common failures read as they
// do on other systems ("connection refused"), so a diagnosis reads the same wherever it runs.
#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/net_addresses.h"
#include "platform/syserror.h"
#include "platform/win32.h"

namespace nolt::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The payload holds the errno equivalent instead of the Winsock code, so a caller can test for
// ECONNREFUSED on either system. A code with no case here keeps its system number and goes to
// windowsError.
Error socketError(int code) {
  const auto as = [](const char* text, int errnoCode) {
    return Error::withPayload(text, SystemError{errnoCode});
  };
  switch (code) {
    case WSAECONNREFUSED:
      return as("Connection refused", ECONNREFUSED);
    case WSAENETUNREACH:
      return as("Network is unreachable", ENETUNREACH);
    case WSAEHOSTUNREACH:
      return as("No route to host", EHOSTUNREACH);
    case WSAETIMEDOUT:
      return as("Connection timed out", ETIMEDOUT);
    case WSAECONNRESET:
      return as("Connection reset by peer", ECONNRESET);
    case WSAENETDOWN:
      return as("Network is down", ENETDOWN);
    case WSAEADDRNOTAVAIL:
      return as("Cannot assign requested address", EADDRNOTAVAIL);
    case WSAEAFNOSUPPORT:
      return as("Address family not supported by protocol", EAFNOSUPPORT);
    case WSAEACCES:
      return as("Permission denied", EACCES);
    case WSAEMFILE:
      return as("Too many open files", EMFILE);
    default:
      return windowsError(static_cast<unsigned long>(code));
  }
}

// The resolver's failures, in the words other systems' resolvers use.
Error lookupError(int code) {
  switch (code) {
    case WSAHOST_NOT_FOUND:
      return Error("Name or service not known");
    case WSATRY_AGAIN:
      return Error("Temporary failure in name resolution");
    case WSANO_RECOVERY:
      return Error("Non-recoverable failure in name resolution");
    case WSANO_DATA:
      return Error("No address associated with hostname");
    case WSA_NOT_ENOUGH_MEMORY:
      return Error("Memory allocation failure");
    default:
      // Codes that are not specific to the resolver, such as WSAEAFNOSUPPORT, get their socket
      // wording.
      return socketError(code);
  }
}

// Winsock is started once per process and left running until it ends (the transfer library
// starts it too; the calls are counted).
Status winsockReady() {
  static std::once_flag once;
  // Keeps the outcome of the single start: if it failed, each later call returns the same error
  // without trying again. Threads arriving during the start wait in call_once, so they read rc
  // only after it is set.
  static int rc = 0;
  std::call_once(once, [] {
    WSADATA data;
    // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before
    // Winsock is running.
    rc = WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (rc != 0) return failure(socketError(rc));
  return {};
}

}  // namespace

bool isIPLiteral(const std::string& host) {
  // Sized for the 16 bytes of an IPv6 address, which also holds the 4 of IPv4. Only the verdict
  // matters: "::1" fails the first parse and passes the second, while an empty string fails both.
  unsigned char buf[sizeof(IN6_ADDR)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

Result<std::vector<std::string>> lookupHost(const std::string& host) {
  if (auto ready = winsockReady(); !ready) return failure(ready.error());
  auto wide = toWide(host);
  if (!wide) return failure(wide.error());
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  // Asking for stream sockets alone keeps the resolver from listing an address again for other
  // socket types.
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  if (int rc = GetAddrInfoW(wide->c_str(), nullptr, &hints, &found); rc != 0) {
    return failure(lookupError(rc));
  }
  // The wide list needs FreeAddrInfoW, whereas connectTCP's narrow one needs freeaddrinfo. The
  // returned strings are copies, so they outlive the list.
  std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> owned(found, FreeAddrInfoW);
  return detail::numericAddresses(found);
}

Result<Socket> connectTCP(const std::string& ip, int port, Clock::time_point deadline) {
  if (auto ready = winsockReady(); !ready) return failure(ready.error());
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* addr = nullptr;
  if (int rc = getaddrinfo(ip.c_str(), std::to_string(port).c_str(), &hints, &addr); rc != 0) {
    return failure(lookupError(rc));
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(addr, freeaddrinfo);
  const SOCKET s = socket(addr->ai_family, addr->ai_socktype, addr->ai_protocol);
  if (s == INVALID_SOCKET) return failure(socketError(WSAGetLastError()));
  // The error code is passed in by value, so it is read before closesocket can replace the
  // thread's last error.
  const auto fail = [s](int code) {
    closesocket(s);
    return failure(socketError(code));
  };
  // Must come before connect, which would otherwise block for the system's own timeout and ignore
  // the deadline.
  u_long on = 1;
  if (ioctlsocket(s, FIONBIO, &on) != 0) return fail(WSAGetLastError());
  if (connect(s, addr->ai_addr, static_cast<int>(addr->ai_addrlen)) == 0) return Socket{s};
  // WSAEWOULDBLOCK is Winsock's usual answer for a non-blocking connect that is under way, not a
  // failure.
  if (const int err = WSAGetLastError(); err != WSAEWOULDBLOCK && err != WSAEINPROGRESS) {
    return fail(err);
  }
  // select, not WSAPoll: WSAPoll does not report a refused connection on older Windows 10.
  // A failed attempt shows in the exception set, a finished one in the write set.
  const long long left =
      std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
  // Stays 0 when the deadline has already passed, so select is skipped and the attempt ends as
  // timed out.
  int ready = 0;
  if (left > 0) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // The cap of 2^40 microseconds, about 12.7 days, keeps the seconds within Windows' 32-bit
    // long. timeval wants the two parts apart: 2,500,000 becomes 2 seconds and 500,000
    // microseconds.
    const long long capped = std::min<long long>(left, 1LL << 40);
    timeval tv{static_cast<long>(capped / 1000000), static_cast<long>(capped % 1000000)};
    ready = select(0, nullptr, &writable, &failed, &tv);
  }
  if (ready == SOCKET_ERROR) return fail(WSAGetLastError());
  if (ready == 0) {
    closesocket(s);
    return failure(Error::withPayload("timed out", ConnectTimedOut{}));
  }
  // A positive count says only that the attempt ended. A refused one arrives in the exception set
  // with WSAECONNREFUSED here, which socketError turns into "Connection refused"; 0 means
  // connected.
  int soErr = 0;
  int len = sizeof soErr;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soErr), &len) != 0) {
    soErr = WSAGetLastError();
  }
  if (soErr != 0) return fail(soErr);
  return Socket{s};
}

void closeSocket(Socket s) {
  // A SOCKET is not a C runtime file descriptor, so it needs closesocket rather than close.
  closesocket(static_cast<SOCKET>(s));
}

}  // namespace nolt::platform
