/*
 * Runs Diagnose against loopback servers and checks its report: the stages listed, the stage a
 * failure is placed at, and the number of requests sent. Where a server is needed it is started
 * first, and what it recorded is compared with the report after Diagnose returns. Failures come
 * from a closed port, an overlong host name, a server that stays silent and an unknown certificate
 * authority.
 */
#include "api/diagnose.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "certs.h"
#include "loopback.h"

namespace nolt::api {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

DiagnoseOptions requests(int n) {
  DiagnoseOptions o;
  o.Requests = n;
  return o;
}

std::vector<std::string> stageNames(const DiagnoseReport& r) {
  std::vector<std::string> out;
  for (const auto& s : r.Stages)
    out.push_back(s.Name);
  return out;
}

// Serves "/health" and counts the requests and what they carried.
class HealthServer {
 public:
  // The route is registered before Start(), so the first request already finds it. httplib runs
  // handlers on its own threads, hence the atomic counter; agent and extraHeaders hold what the
  // latest request carried.
  HealthServer() {
    server.http.Get("/health", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      agent = req.get_header_value("User-Agent");
      extraHeaders = req.has_header("Authorization") || req.has_header("Accept");
      res.set_content(R"({"status":"ok"})", "application/json");
    });
    url = server.Start();
  }
  nolt::testing::LoopbackServer server;
  std::string url;
  std::atomic<int> requests = 0;
  std::string agent;
  bool extraHeaders = false;
};

TEST(Diagnose, EmptyBaseIsReportedNotProbed) {
  EXPECT_EQ(DiagnoseURL("http://127.0.0.1:9//"), "http://127.0.0.1:9/health");
  // Trailing slashes are cut before "/health" is added, so "///" leaves an empty base. The report
  // then lists no stages, which the JSON writes as null rather than as an empty array.
  DiagnoseReport r = Diagnose("///", {});
  EXPECT_EQ(r.URL, "/health");
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.ErrorStage, "request");
  EXPECT_EQ(r.Error, "API URL is empty");
  EXPECT_EQ(ordered_json(r).dump(),
            R"({"url":"/health","ok":false,"reused":false,"dnsMs":0.0,"connectMs":0.0,)"
            R"("tlsMs":0.0,"ttfbMs":0.0,"totalMs":0.0,"stages":null,"errorStage":"request",)"
            R"("error":"API URL is empty"})");
}

TEST(Diagnose, OneRequestMeasuresEachStageAndSendsNoCredentials) {
  HealthServer health;
  DiagnoseReport r = Diagnose(health.url + "/", requests(1));
  ASSERT_TRUE(r.OK) << r.ErrorStage << ": " << r.Error;
  EXPECT_EQ(r.URL, health.url + "/health");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.HTTPVersion, "HTTP/1.1");
  EXPECT_EQ(r.RemoteAddr, health.url.substr(std::string("http://").size()));
  // An address needs no lookup and plain http no handshake.
  EXPECT_EQ(stageNames(r), (std::vector<std::string>{"connect", "ttfb", "total"}));
  EXPECT_EQ(r.Stages[0].Detail, "tcp " + r.RemoteAddr);
  EXPECT_GT(r.ConnectMS, 0);
  EXPECT_LE(r.TTFBMS, r.TotalMS);
  EXPECT_FALSE(r.Reused);
  EXPECT_EQ(health.requests, 1);
  EXPECT_EQ(health.agent, "nolt-net-diagnose");
  EXPECT_FALSE(health.extraHeaders);
  ordered_json j = r;
  EXPECT_FALSE(j.contains("reuseMs"));
  EXPECT_FALSE(j.contains("errorStage"));
}

TEST(Diagnose, SecondRequestReusesTheConnectionAndThereAreNeverMoreThanTwo) {
  // Five is capped at two requests, and zero also gives two. Each round has a new server, so its
  // count starts at zero.
  for (int n : {2, 5, 0}) {
    HealthServer health;
    DiagnoseReport r = Diagnose(health.url, requests(n));
    ASSERT_TRUE(r.OK) << r.Error;
    EXPECT_TRUE(r.Reused) << n;
    EXPECT_GT(r.ReuseMS, 0);
    EXPECT_EQ(r.ReuseError, "");
    EXPECT_EQ(health.requests, 2) << n;
  }
}

TEST(Diagnose, EachFailureIsFoundAtItsStage) {
  nolt::testing::SilentServer silent;
  // A DNS label may hold at most 63 bytes, so 64 is one too many.
  const std::string longLabel(64, 'a');  // refused by the resolver itself, so nothing is sent
  const struct {
    std::string base;
    std::string stage;
    std::vector<std::string> stages;
    std::string errorPart;
  } cases[] = {
      {fmt::format("http://127.0.0.1:{}", nolt::testing::closedPort()),
       "connect",
       {"connect", "total"},
       "connection refused"},
      {"http://" + longLabel + ".invalid", "dns", {"dns", "total"}, "lookup"},
      {fmt::format("http://127.0.0.1:{}", silent.port()), "header", {"connect", "total"}, "header"},
      {fmt::format("https://127.0.0.1:{}", silent.port()),
       "tls",
       {"connect", "tls", "total"},
       "TLS handshake timed out"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    DiagnoseOptions opts = requests(2);
    // The 5 s check below lies under this 10 s budget, so the silent cases must be ended by their
    // own 300 ms limits and not by the whole budget.
    opts.Timeout = 10s;
    opts.DialTimeout = 2s;
    opts.TLSTimeout = 300ms;
    opts.HeaderTimeout = 300ms;
    DiagnoseReport r = Diagnose(c.base, opts);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.base;
    EXPECT_FALSE(r.OK) << c.base;
    // A wait for headers that runs out is reported as "header" but adds no stage of that name: the
    // list goes from connect straight to total.
    EXPECT_EQ(r.ErrorStage, c.stage) << c.base << ": " << r.Error;
    EXPECT_EQ(stageNames(r), c.stages) << c.base;
    EXPECT_NE(r.Error.find(c.errorPart), std::string::npos) << r.Error;
    EXPECT_FALSE(r.Reused);
    EXPECT_EQ(r.ReuseMS, 0) << "no second request after a failed first";
  }
}

TEST(Diagnose, WholeBudgetBoundsAServerThatNeverAnswers) {
  nolt::testing::SilentServer silent;
  const auto started = std::chrono::steady_clock::now();
  DiagnoseOptions opts = requests(1);
  // Only the whole budget is shortened; the stage limits keep their defaults. When it runs out,
  // the error still names the stage that was waiting.
  opts.Timeout = 700ms;
  DiagnoseReport r = Diagnose(fmt::format("http://127.0.0.1:{}", silent.port()), opts);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(r.ErrorStage, "header") << r.Error;
}

TEST(Diagnose, RefusedFirstAddressThenTheNextOne) {
  HealthServer health;
  // The last colon is the one before the port; the first belongs to "http:".
  const std::string port = health.url.substr(health.url.rfind(':') + 1);
  std::string asked;
  DiagnoseOptions opts = requests(1);
  // 127.0.0.2 is this machine too, but nothing listens there.
  opts.Resolver = [&](std::string_view host) -> Result<std::vector<std::string>> {
    // Stands in for the lookup, so the made-up name needs no DNS; the order of the addresses is
    // the order in which they are tried.
    asked = std::string(host);
    return std::vector<std::string>{"127.0.0.2", "127.0.0.1"};
  };
  DiagnoseReport r = Diagnose("http://api.probe.test:" + port, opts);
  ASSERT_TRUE(r.OK) << r.Error;
  EXPECT_EQ(asked, "api.probe.test");
  EXPECT_EQ(r.ErrorStage, "");
  ASSERT_EQ(stageNames(r),
            (std::vector<std::string>{"dns", "connect", "connect", "ttfb", "total"}));
  EXPECT_EQ(r.Stages[0].Detail, "127.0.0.2, 127.0.0.1");
  EXPECT_EQ(r.Stages[1].Detail, "tcp 127.0.0.2:" + port);
  EXPECT_NE(r.Stages[1].Error, "");
  EXPECT_EQ(r.Stages[2].Error, "");
  // The connect time is that of the attempt that succeeded, not the sum. The refused attempt stays
  // in Stages with its error, yet the report is OK.
  EXPECT_EQ(r.ConnectMS, r.Stages[2].DurationMS);
  EXPECT_EQ(r.RemoteAddr, "127.0.0.1:" + port);
}

TEST(Diagnose, HandshakeOverTlsWithTheGivenAuthorities) {
  nolt::testing::TestAuthority ca;
  auto issued = ca.issue("server");
  ASSERT_EQ(ca.error(), "");
  nolt::testing::TlsServer server(issued.cert.c_str(), issued.key.c_str());
  ASSERT_TRUE(server.ok());
  server.http.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  const std::string url = server.Start();

  DiagnoseOptions opts = requests(2);
  opts.TLSConfig = TrustSettings{};
  opts.TLSConfig->CAFile = ca.caCert().string();
  DiagnoseReport trusted = Diagnose(url, opts);
  ASSERT_TRUE(trusted.OK) << trusted.Error;
  EXPECT_EQ(stageNames(trusted), (std::vector<std::string>{"connect", "tls", "ttfb", "total"}));
  EXPECT_GT(trusted.TLSMS, 0);
  EXPECT_TRUE(trusted.Reused);

  // Fresh settings drop the CAFile while the server and its certificate stay the same. The
  // handshake must now fail, which shows that the success above came from the given authority.
  opts.TLSConfig = TrustSettings{};
  DiagnoseReport unknown = Diagnose(url, opts);
  EXPECT_FALSE(unknown.OK);
  EXPECT_EQ(unknown.ErrorStage, "tls");
  EXPECT_NE(unknown.Error.find("unknown authority"), std::string::npos) << unknown.Error;
}

}  // namespace
}  // namespace nolt::api
