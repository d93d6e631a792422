// The part of a name lookup both socket layers share: turning the resolver's answer list into
// the distinct numeric addresses. Internal to the platform layer.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

namespace nolt::platform::detail {

// The IPv4 and IPv6 addresses of a resolver's answer list (addrinfo, or Windows' wide
// ADDRINFOW), as numeric text, each once, in the list's order; other families are passed over.
template <typename Info>
std::vector<std::string> numericAddresses(const Info* found) {
  std::vector<std::string> out;
  for (const Info* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    char text[INET6_ADDRSTRLEN] = {0};
    const void* raw =
        a->ai_family == AF_INET6
            ? static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
    if (inet_ntop(a->ai_family, raw, text, sizeof text) == nullptr) continue;
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  return out;
}

}  // namespace nolt::platform::detail
