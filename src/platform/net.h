// TCP connections made step by step, for the connection diagnosis, which times the name lookup
// and every connection attempt itself before handing the socket to the transfer library.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "util/error.h"

namespace nolt::platform {

// The system's socket handle, the same type as the transfer library's curl_socket_t: a file
// descriptor on POSIX systems, a SOCKET (pointer-sized and unsigned) on Windows.
#ifdef _WIN32
using Socket = std::uintptr_t;
inline constexpr Socket kNoSocket = ~Socket{0};
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// Payload of the error connectTCP gives when its deadline passes first.
struct ConnectTimedOut {};

// Whether `host` is a numeric IPv4 or IPv6 address (without brackets).
bool isIPLiteral(const std::string& host);

// The distinct IPv4 and IPv6 addresses the system's resolver gives for `host`, as numeric text in
// the resolver's order; empty when it gives none of those. The error's message is the resolver's
// own reason. Blocks for as long as the resolver takes.
[[nodiscard]] Result<std::vector<std::string>> lookupHost(const std::string& host);

// A TCP connection to the numeric address `ip` and `port`, made without blocking past
// `deadline`. The socket is left non-blocking; its owner closes it (closeSocket, or the transfer
// library it is handed to). The error's message is the system's reason, or carries
// ConnectTimedOut.
[[nodiscard]] Result<Socket> connectTCP(const std::string& ip, int port,
                                        std::chrono::steady_clock::time_point deadline);

void closeSocket(Socket s);

}  // namespace nolt::platform
