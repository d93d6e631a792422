// A request that changes something on the server goes out once, whatever happens to its answer:
// the client is run through a proxy that lets the server act and then breaks the way back.
#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include "api/client.h"
#include "api/errors.h"
#include "faultproxy.h"
#include "loopback.h"
#include "testing.h"

namespace nolt::api {
namespace {

using namespace std::chrono_literals;
using nolt::testing::Fault;
using nolt::testing::FaultProxy;
using nolt::testing::FaultRule;

class SendOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    auto count = [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(R"({"id":7,"padding":")" + std::string(4000, 'x') + R"("})",
                      "application/json");
    };
    server.http.Get("/v1/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok":true})", "application/json");
    });
    server.http.Post("/v1/thing", count);
    server.http.Put("/v1/thing", count);
    server.http.Patch("/v1/thing", count);
    server.http.Delete("/v1/thing", count);
    server.Start();
    ASSERT_TRUE(proxy.ok());
    client = New(proxy.url(), [] { return std::string("t0ken"); });
    client->SetTimeout(1s);
  }

  nolt::testing::LoopbackServer server;
  FaultProxy proxy{server.port()};
  std::shared_ptr<Client> client;
  std::atomic<int> hits{0};
};

struct Operation {
  const char* name;
  const char* method;  // as the request line starts
  std::function<Status(Client&)> call;
};

const Operation kChanging[] = {
    {"Post", "POST",
     [](Client& c) {
       return c.Post("/v1/thing", {{"a", 1}});
     }},
    {"Put", "PUT",
     [](Client& c) {
       return c.Put("/v1/thing", {{"a", 1}});
     }},
    {"Patch", "PATCH",
     [](Client& c) {
       return c.Patch("/v1/thing", {{"a", 1}});
     }},
    {"Delete", "DELETE", [](Client& c) { return c.Delete("/v1/thing"); }},
    {"DeleteWithBody", "DELETE",
     [](Client& c) {
       return c.DeleteWithBody("/v1/thing", {{"a", 1}});
     }},
    {"Upload", "POST", [](Client& c) { return c.Upload("/v1/thing", "dump", "x.dump", "bytes"); }},
    {"PostForm", "POST",
     [](Client& c) -> Status {
       auto page = c.PostForm("/v1/thing", {{"code", "Ab3x"}});
       if (!page) return failure(page.error());
       return {};
     }},
};

// The connection of the GET before is reused for the changing request, which is where the
// transfer library, seeing it close before any answer byte, would send the request again.
TEST_F(SendOnce, ALostAnswerIsNeverFollowedByASecondRequest) {
  const struct {
    Fault fault;
    int times;
  } faults[] = {
      {Fault::DropAnswer, 1},    {Fault::DropAnswer, -1}, {Fault::CloseAfterHeaders, -1},
      {Fault::ResetMidBody, -1}, {Fault::Delay, -1},
  };
  for (const auto& f : faults) {
    for (const auto& op : kChanging) {
      SCOPED_TRACE(::testing::Message()
                   << op.name << " fault " << static_cast<int>(f.fault) << " times " << f.times);
      hits = 0;
      proxy.setRule({});
      ASSERT_OK(client->Get("/v1/ping"));
      const std::string line = std::string(op.method) + " /v1/thing";
      const int before = proxy.forwarded(line);
      proxy.setRule({line, f.fault, f.times, 2s});
      Status st = op.call(*client);
      EXPECT_EQ(hits.load(), 1);
      EXPECT_EQ(proxy.forwarded(line), before + 1);
      // Nothing came back in time: the caller learns there was no answer. (A body that broke off
      // after a 2xx status may still count as done for a caller that reads no body.)
      if (f.fault == Fault::DropAnswer || f.fault == Fault::Delay) {
        ASSERT_FALSE(st.has_value());
        EXPECT_NE(as<TransportError>(st.error()), nullptr) << st.error().message();
        // The verification form changes nothing, so its loss says nothing was done.
        EXPECT_EQ(MayHaveActed(st.error()), std::string_view(op.name) != "PostForm")
            << st.error().message();
      }
    }
  }
}

// A request that never reached the server did nothing there, and says so.
TEST_F(SendOnce, ARequestThatNeverWentOutDidNothing) {
  auto offline = New("http://127.0.0.1:" + std::to_string(nolt::testing::closedPort()));
  for (const auto& op : kChanging) {
    Status st = op.call(*offline);
    ASSERT_FALSE(st.has_value()) << op.name;
    EXPECT_NE(as<TransportError>(st.error()), nullptr) << op.name;
    EXPECT_FALSE(MayHaveActed(st.error())) << op.name;
  }
  // A read whose answer is lost did nothing either.
  proxy.setRule({"GET /v1/ping", Fault::DropAnswer, -1});
  Status read = client->Get("/v1/ping");
  ASSERT_FALSE(read.has_value());
  EXPECT_FALSE(MayHaveActed(read.error()));
}

// Reading is safe to repeat, so a GET on a connection the server has meanwhile closed still
// gets its answer.
TEST_F(SendOnce, AReadStillRecoversFromAStaleConnection) {
  ASSERT_OK(client->Get("/v1/ping"));
  proxy.setRule({"GET /v1/ping", Fault::DropAnswer, 1});
  EXPECT_OK(client->Get("/v1/ping"));
  EXPECT_EQ(proxy.forwarded("GET /v1/ping"), 3);
}

}  // namespace
}  // namespace nolt::api
