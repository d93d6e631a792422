#include "api/transport.h"

#include <gtest/gtest.h>

#include "loopback.h"

namespace nolt::api {
namespace {

TEST(ResolveRedirect, ResolvesAndDecidesWhetherTheTokenMayFollow) {
  const struct {
    std::string_view original, current, location, want;
    bool sameOrigin;
  } cases[] = {
      {"https://api.example.com/v1/a", "https://api.example.com/v1/a", "b?x=1",
       "https://api.example.com/v1/b?x=1", true},
      {"https://api.example.com/v1/a", "https://api.example.com/v1/a", "/v2/a",
       "https://api.example.com/v2/a", true},
      {"https://api.example.com/a", "https://api.example.com/a", "https://API.example.com:443/b",
       "https://API.example.com:443/b", true},
      {"https://api.example.com/a", "https://api.example.com/a", "https://api.example.com:8443/b",
       "https://api.example.com:8443/b", false},
      {"https://api.example.com/a", "https://api.example.com/a", "https://cdn.example.com/b",
       "https://cdn.example.com/b", false},
      {"https://api.example.com/a", "https://api.example.com/a", "//other.example.net/b",
       "https://other.example.net/b", false},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/a", "https://127.0.0.1:8080/b",
       "https://127.0.0.1:8080/b", false},
      // Back on the original origin after a hop elsewhere.
      {"https://api.example.com/a", "https://cdn.example.com/b", "https://api.example.com/c",
       "https://api.example.com/c", true},
  };
  for (const auto& c : cases) {
    auto target = ResolveRedirect(c.original, c.current, c.location);
    ASSERT_TRUE(target.has_value()) << c.location << ": " << target.error().message();
    EXPECT_EQ(target->url, c.want) << c.location;
    EXPECT_EQ(target->sameOrigin, c.sameOrigin) << c.location;
  }
}

TEST(ResolveRedirect, RefusesPlainHttpAfterHttpsAndOtherSchemes) {
  const struct {
    std::string_view current, location, message;
  } cases[] = {
      {"https://api.example.com/a", "http://api.example.com/a",
       R"(refused redirect from https to plain http "http://api.example.com/a")"},
      {"https://api.example.com/a", "HTTP://evil.example.com/",
       R"(refused redirect from https to plain http "http://evil.example.com/")"},
      {"http://api.example.com/a", "file:///etc/passwd",
       R"(redirect to unsupported scheme "file:///etc/passwd")"},
      // Plain http may stay on this machine, but never leave it by a redirect.
      {"http://127.0.0.1:8080/a", "http://10.0.0.7/a",
       R"(refused redirect to plain http on another machine "http://10.0.0.7/a")"},
      {"http://[::1]:8080/a", "http://u:pw@evil.example.com/",
       R"(refused redirect to plain http on another machine "http://evil.example.com/")"},
  };
  for (const auto& c : cases) {
    auto target = ResolveRedirect(c.current, c.current, c.location);
    ASSERT_FALSE(target.has_value()) << c.location;
    EXPECT_EQ(target.error().message(), c.message);
  }
}

TEST(ResolveRedirect, PlainHttpStaysWhereTheCallerPutIt) {
  for (const char* location : {"http://127.0.0.2:9/b", "http://localhost/b", "http://[::1]/b"}) {
    auto target = ResolveRedirect("http://127.0.0.1:8080/a", "http://127.0.0.1:8080/a", location);
    EXPECT_TRUE(target.has_value()) << location << ": " << target.error().message();
  }
  // A caller that chose plain http to another machine (--insecure) may be sent on there.
  EXPECT_TRUE(ResolveRedirect("http://10.0.0.7/a", "http://10.0.0.7/a", "http://10.0.0.8/b"));
}

TEST(IsLoopbackHost, ThisMachineOnly) {
  for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"})
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  for (const char* host :
       {"127.0.0.1.evil.com", "127.example.com", "10.0.0.1", "::2", "", "128.0.0.1"})
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
}

TEST(CheckToken, OnlyVisibleASCII) {
  EXPECT_TRUE(CheckToken("eyJhbGciOi.J9-_~+/=="));
  EXPECT_TRUE(CheckToken(""));
  for (std::string bad :
       {std::string("a\r\nX-Evil: 1"), std::string("a\nb"), std::string("a\0b", 3),
        std::string("a b"), std::string("a\x7f"), std::string("caf\xC3\xA9")})
    EXPECT_FALSE(CheckToken(bad)) << bad;
}

TEST(TransportSend, StopsReadingOnceTheBodyPassesItsLimit) {
  nolt::testing::LoopbackServer server;
  server.http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1 << 20, 'b'), "application/octet-stream");
  });
  server.http.Get("/exact", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1000, 'e'), "application/octet-stream");
  });
  const std::string base = server.Start();
  Transport transport;
  int limitAskedFor = 0;
  HttpRequest request{.method = "GET",
                      .url = base + "/big",
                      .body = {},
                      .contentType = {},
                      .token = {},
                      .bodyLimit = [&](int status) {
                        limitAskedFor = status;
                        return std::size_t{1000};
                      }};

  auto big = transport.Send(request);
  ASSERT_TRUE(big.has_value()) << big.error().message();
  EXPECT_EQ(limitAskedFor, 200);
  EXPECT_EQ(big->body, std::string(1000, 'b'));
  EXPECT_TRUE(big->truncated);
  EXPECT_FALSE(big->bodyError.has_value());

  request.url = base + "/exact";
  auto exact = transport.Send(request);
  ASSERT_TRUE(exact.has_value()) << exact.error().message();
  EXPECT_EQ(exact->body.size(), 1000u);
  EXPECT_FALSE(exact->truncated);
}

}  // namespace
}  // namespace nolt::api
