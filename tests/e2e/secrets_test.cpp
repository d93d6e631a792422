// Secrets stay out of messages and off the wire: a broken session or settings file is named,
// never quoted, and a password written into the API address is neither shown nor sent.
#include <atomic>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "loopback.h"

namespace nolt::e2e {
namespace {

constexpr const char* kToken = "ecf5da70b2c94e1f8a3d6b7c0e1f2a3b4c5d6e7f8a9b0c1d2e3f4a5b6c7d8e9f";

TEST(Secrets, BrokenLocalFilesAreNamedNotQuoted) {
  const std::string session =
      std::string(R"({"api":"http://127.0.0.1:9","token":")") + std::string(kToken).substr(0, 39);
  const struct {
    const char* file;
    std::string text;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      // Cut short inside the token: whoami says nobody is signed in, and why.
      {"session.json",
       session,
       {"whoami"},
       "session.json is not valid JSON (parse error at line 1, column 77: syntax error while "
       "parsing value - invalid string: missing closing quote); delete it and sign in again\n"},
      // A token of the wrong type is not shown either.
      {"session.json",
       R"({"token":["ecf5da70b2c94e1f"]})",
       {"whoami"},
       "session.json is not valid JSON (type must be string, but is array); delete it and sign "
       "in again\n"},
      {"config.json",
       R"({"api":"https://user:ecf5da70b2c94e1f@host/", "json": tru)",
       {"config", "show"},
       "config.json is not valid JSON (parse error at line 1, column 58: syntax error while "
       "parsing value - invalid literal); delete it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Machine machine;
    const auto dir = machine.sessionFile().parent_path();
    std::filesystem::create_directories(dir);
    std::ofstream(dir / c.file) << c.text;
    Outcome o = machine.nolt(c.args);
    EXPECT_EQ(o.err.find("ecf5da70"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("ecf5da70"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

TEST(Secrets, DiagnosisShowsAndSendsTheAddressWithoutItsPassword) {
  nolt::testing::LoopbackServer server;
  std::mutex mu;
  std::vector<std::string> authorizations;
  server.http.Get("/health", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    authorizations.push_back(req.get_header_value("Authorization"));
    res.set_content("{}", "application/json");
  });
  const std::string base = server.Start();
  const std::string withPassword =
      "http://user:s3cret@" + base.substr(std::string("http://").size());
  Machine machine;
  for (bool asJSON : {false, true}) {
    std::vector<std::string> args = {"net", "diagnose", "--api", withPassword};
    if (asJSON) args.push_back("--json");
    Outcome o = machine.nolt(args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find("s3cret"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("user"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(base + "/health"), std::string::npos) << o.out;
  }
  std::lock_guard lock(mu);
  ASSERT_FALSE(authorizations.empty());
  for (const auto& a : authorizations)
    EXPECT_EQ(a, "");
}

}  // namespace
}  // namespace nolt::e2e
