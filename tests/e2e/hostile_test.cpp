// The program against servers that answer what no real server would, and against local files
// that are not what they should be: each case must end in a clear message and a failure status,
// with nothing crashing, hanging or being stored.
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "loopback.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

class Hostile : public ::testing::Test {
 protected:
  // Runs nolt against the local server with a token on the command line.
  Outcome run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.end(), {"--api", base});
    return machine.nolt(args, "", std::move(env));
  }

  void writeSession(const std::string& token) {
    std::filesystem::create_directories(machine.sessionFile().parent_path());
    std::ofstream(machine.sessionFile())
        << json{{"api", base}, {"token", token}, {"email", "a@example.test"}}.dump();
  }

  nolt::testing::LoopbackServer server;
  std::string base;
  Machine machine;
  std::atomic<int> requests{0};
  std::atomic<bool> sawBadHeader{false};
};

// Every answer the command reads is refused as one of unexpected shape.
TEST_F(Hostile, AnswersNestedDeeplyOrWithBadNumbersAreRefused) {
  std::string me;
  server.http.Get("/v1/auth/me", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(me, "application/json");
  });
  base = server.Start();
  const struct {
    std::string answer;
    std::string message;
  } cases[] = {
      {R"({"id":)" + nested(100000) + "}",
       "nolt: read server response: nested more than 64 levels deep\n"},
      {std::string(100000, '['), "nolt: read server response: nested more than 64 levels deep\n"},
      {R"({"id":1e300,"email":"a@example.test"})",
       "nolt: read server response: \"id\" must be a whole number, got 1e+300\n"},
      {R"({"id":1.5})", "nolt: read server response: \"id\" must be a whole number, got 1.5\n"},
      {R"({"id":9223372036854775808})",
       "nolt: read server response: \"id\" must be a whole number, got 9223372036854775808\n"},
      {R"({"id":"7"})", "nolt: read server response: \"id\" must be a whole number, got \"7\"\n"},
  };
  for (const auto& c : cases) {
    me = c.answer;
    Outcome o = run({"whoami", "--token", "t0ken"});
    EXPECT_EQ(o.status, 1) << c.answer.substr(0, 40);
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
  }
  me = R"({"id":7,"email":"a@example.test"})";
  Outcome fine = run({"whoami", "--token", "t0ken", "--json"});
  ASSERT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(json::parse(fine.out)["id"], 7);
}

TEST_F(Hostile, AnAnswerPastTheLimitIsRefusedWithoutReadingItAll) {
  server.http.Get("/v1/auth/me", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string((64 << 20) + 1, ' '), "application/json");
  });
  base = server.Start();
  Outcome o = run({"whoami", "--token", "t0ken"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "nolt: read server response: answer is longer than 67108864 bytes\n");
}

// A token with CR/LF would add headers of its sender's choosing; it is refused where it enters.
TEST_F(Hostile, TokensWithControlCharactersAreRefusedWhereverTheyEnter) {
  server.http.Get("/v1/auth/me", [&](const httplib::Request& req, httplib::Response& res) {
    ++requests;
    if (req.has_header("X-Evil")) sawBadHeader = true;
    res.set_content(R"({"id":1,"email":"a@example.test"})", "application/json");
  });
  std::string loginToken;
  server.http.Post("/v1/auth/login", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(json{{"token", loginToken}, {"user", {{"email", "a@example.test"}}}}.dump(),
                    "application/json");
  });
  base = server.Start();
  const std::string evil = "abc\r\nX-Evil: 1";
  const std::string refused =
      "the token holds a control character, space or non-ASCII byte, which no token has";

  Outcome flag = run({"whoami", "--token", evil});
  EXPECT_EQ(flag.status, 1);
  EXPECT_EQ(flag.err, "nolt: --token: " + refused + "\n");

  Outcome env = run({"whoami"}, {{"NOLT_TOKEN", evil}});
  EXPECT_EQ(env.status, 1);
  EXPECT_EQ(env.err, "nolt: NOLT_TOKEN: " + refused + "\n");

  for (const std::string& bad : {evil, std::string("abc\ndef"), std::string("ab\0c", 4)}) {
    writeSession(bad);
    Outcome session = run({"whoami"});
    EXPECT_EQ(session.status, 3) << session.err;
    EXPECT_NE(session.err.find("session.json: " + refused), std::string::npos) << session.err;
  }
  EXPECT_EQ(requests, 0);
  EXPECT_FALSE(sawBadHeader);

  std::filesystem::remove(machine.sessionFile());
  for (const std::string& bad : {evil, std::string("abc\0def", 7)}) {
    loginToken = bad;
    Outcome login = machine.nolt(
        {"login", "--api", base, "--email", "a@example.test", "--password-stdin"}, "pw\n");
    EXPECT_EQ(login.status, 1);
    EXPECT_EQ(login.err, "nolt: the server's sign-in answer: " + refused + "\n");
    EXPECT_FALSE(std::filesystem::exists(machine.sessionFile()));
  }
  // A token too long for the session file is refused at sign-in, not stored unreadable.
  loginToken = std::string(1100 << 10, 'a');
  Outcome huge = machine.nolt(
      {"login", "--api", base, "--email", "a@example.test", "--password-stdin"}, "pw\n");
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.err.find("more than the 1048576 a session file may hold"), std::string::npos)
      << huge.err.substr(0, 300);
  EXPECT_FALSE(std::filesystem::exists(machine.sessionFile()));
}

TEST_F(Hostile, RedirectsKeepCredentialsAtHome) {
  nolt::testing::LoopbackServer elsewhere;
  std::atomic<int> reachedElsewhere{0};
  elsewhere.http.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++reachedElsewhere;
    res.set_content(R"({"token":"stolen"})", "application/json");
  });
  const std::string other = elsewhere.Start();
  std::string location;
  server.http.Post("/v1/auth/login", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", location);
  });
  server.http.Get("/v1/auth/me", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", location);
  });
  base = server.Start();

  // The password is in the body a 307 would send again.
  location = other + "/v1/auth/login";
  Outcome login = machine.nolt(
      {"login", "--api", base, "--email", "a@example.test", "--password-stdin"}, "secret-pw\n");
  EXPECT_EQ(login.status, 6);
  EXPECT_NE(login.err.find("refused to send the request body on to another origin"),
            std::string::npos)
      << login.err;
  EXPECT_EQ(reachedElsewhere, 0);

  // From this machine's plain http to another machine's plain http: refused before connecting.
  location = "http://nolt-remote.invalid/v1/auth/me";
  Outcome who = run({"whoami", "--token", "t0ken"});
  EXPECT_EQ(who.status, 6);
  EXPECT_NE(who.err.find("refused redirect to plain http on another machine "
                         "\"http://nolt-remote.invalid/v1/auth/me\""),
            std::string::npos)
      << who.err;
}

TEST_F(Hostile, AddressPasswordsNeverShow) {
  // Nothing listens on port 1 here, and 10.0.0.1 is refused before any connection.
  for (const char* api : {"http://user:s3cret-pw@127.0.0.1:1", "http://user:s3cret-pw@10.0.0.1"}) {
    Outcome o = machine.nolt({"whoami", "--token", "t0ken", "--api", api});
    EXPECT_NE(o.status, 0) << api;
    EXPECT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find("s3cret"), std::string::npos) << o.err;
  }
}

// A saved draft the user cannot name again is no success.
TEST_F(Hostile, ADraftSavedWithoutAnIdIsNoSuccess) {
  std::string answer;
  server.http.Post("/v1/drafts", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(answer, "application/json");
  });
  base = server.Start();
  const auto input = machine.home() / "q.json";
  std::ofstream(input) << R"({"customerCode": 2, "subject": "Pump", "items": [{"description": )"
                          R"("Pump", "uom": "Unit", "qty": 2, "unitCost": 1000, "details": []}]})";
  const struct {
    const char* answer;
    const char* message;
  } cases[] = {
      {R"({"label":"Pump"})",
       "nolt: read server response: the answer gives the saved draft no id; check 'nolt drafts "
       "list'\n"},
      {R"({"id":null})",
       "nolt: read server response: the answer gives the saved draft no id; check 'nolt drafts "
       "list'\n"},
      {R"({"id":-3})",
       "nolt: read server response: the saved draft's id is -3, not a positive number; check "
       "'nolt drafts list'\n"},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    Outcome o = run({"drafts", "save", "--input", input.string(), "--token", "t0ken"});
    EXPECT_EQ(o.status, 1) << c.answer;
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
  }
  answer = R"({"id":12})";
  Outcome fine = run({"drafts", "save", "--input", input.string(), "--token", "t0ken"});
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(fine.out, "Saved draft 12.\n");
}

// A stored revision is the server's text: what it holds reaches the file escaped, a key no file
// has is named rather than lost without a word, and a shape no file can take is refused with
// nothing written.
TEST_F(Hostile, AReopenedRevisionIsCheckedBeforeItIsWritten) {
  json detail;
  server.http.Get(R"(/v1/quotations/5)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(detail.dump(), "application/json");
  });
  base = server.Start();
  const json input = {
      {"Subject", "Pumps \x1b]0;owned\x07\x1b[2J"},
      {"RecipientName", "Dr. A"},
      {"CustomerID", 2},
      {"Validity", 30},
      {"PaymentTerm", 90},
      {"Incoterm", "EXW"},
      {"TaxZone", "FTZ"},
      {"TaxType", "Goods"},
      {"Currency", "USD"},
      {"Items", {{{"Description", "Pump"}, {"UoM", "Unit"}, {"Qty", 2}, {"UnitPrice", 1000}}}}};
  detail = {{"id", 5}, {"quoteNumber", "Q-02-2027-0009"}, {"revision", 2}, {"input", input}};
  const auto out = machine.home() / "q.json";
  Outcome o = run({"quotations", "reopen", "5", "--token", "t0ken"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(json::parse(o.out)["subject"], input["Subject"]);
  EXPECT_TRUE(
      o.err.starts_with("nolt: the stored input of revision 02 of Q-02-2027-0009 has a "
                        "field \"Currency\" that no input file has; it is left out\n"))
      << o.err;

  const struct {
    json input;
    std::string message;
  } cases[] = {
      {nullptr, "nolt: revision 02 of Q-02-2027-0009 has no stored input\n"},
      {"a text",
       "nolt: reopen revision 02 of Q-02-2027-0009: read server response: the stored "
       "input is not an object\n"},
      {[&] {
         json bad = input;
         bad["Items"][0]["Qty"] = -2;
         return bad;
       }(),
       "nolt: reopen revision 02 of Q-02-2027-0009: read server response: the stored input has an "
       "unexpected \"Qty\"\n"},
  };
  for (const auto& c : cases) {
    detail["input"] = c.input;
    Outcome refused = run({"quotations", "reopen", "5", "--out", out.string(), "--token", "t0ken"});
    EXPECT_EQ(refused.status, 1) << c.message;
    EXPECT_EQ(refused.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// A certificate file that trusts nothing is the user's set-up to mend, said before any
// connection, not a server out of reach.
TEST_F(Hostile, ACertificateBundleWithoutCertificatesIsASetUpError) {
  const auto empty = machine.home() / "empty.pem";
  std::ofstream(empty).flush();
  const auto notes = machine.home() / "notes.pem";
  std::ofstream(notes) << "not a certificate\n";
  for (const auto& [file, problem] :
       {std::pair{empty, "is empty"}, std::pair{notes, "holds no PEM certificate"}}) {
    Outcome o = machine.nolt({"whoami", "--token", "t0ken", "--api", "https://127.0.0.1:1"}, "",
                             {{"NOLT_CA_BUNDLE", file.string()}});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err,
              "nolt: NOLT_CA_BUNDLE names \"" + file.string() + "\", which " + problem + "\n");
  }
}

// A FIFO where a settings file belongs would block every run; it is refused at once instead.
TEST_F(Hostile, AFifoAtASettingsFileIsRefusedNotWaitedOn) {
  base = server.Start();
  const auto dir = machine.sessionFile().parent_path();
  std::filesystem::create_directories(dir);
  // Unreadable settings count as none; an unreadable session is said when it matters.
  const auto config = dir / "config.json";
  ASSERT_EQ(mkfifo(config.c_str(), 0600), 0);
  Outcome version = machine.nolt({"version"});
  EXPECT_EQ(version.status, 0) << version.err;
  Outcome who = machine.nolt({"whoami"});
  EXPECT_EQ(who.status, 3) << who.err;
  std::filesystem::remove(config);

  const auto session = dir / "session.json";
  ASSERT_EQ(mkfifo(session.c_str(), 0600), 0);
  version = machine.nolt({"version"});
  EXPECT_EQ(version.status, 0) << version.err;
  who = machine.nolt({"whoami"});
  EXPECT_EQ(who.status, 3);
  EXPECT_NE(who.err.find("read " + session.string() + ": not a regular file"), std::string::npos)
      << who.err;

  const auto input = machine.home() / "q.json";
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  Outcome validate = machine.nolt({"quotations", "validate", "--input", input.string()});
  EXPECT_EQ(validate.status, 1);
  EXPECT_EQ(validate.err, "nolt: read " + input.string() + ": not a regular file\n");
}

// Runs signing in at once each write a temporary file of their own: every one succeeds and the
// session left behind is one of theirs, whole.
TEST(Sessions, ParallelLoginsAllSucceed) {
  DevServer server;
  ASSERT_TRUE(server.ok());
  Machine machine;
  const std::string script = R"(
    for i in $(seq 12); do
      (printf '%s\n' "$PW" | "$NOLT" login --api "$API" --email "$EMAIL" --password-stdin \
         >/dev/null 2>"$HOME/err.$i"; echo $? >"$HOME/rc.$i") &
    done
    wait)";
  Outcome o = runProgram("/bin/sh", {"-c", script},
                         {{"HOME", machine.home().string()},
                          {"XDG_CONFIG_HOME", (machine.home() / "config").string()},
                          {"NOLT", (testing::buildDir() / "nolt").string()},
                          {"API", server.url()},
                          {"EMAIL", DevServer::kStaff},
                          {"PW", DevServer::kPassword}});
  ASSERT_EQ(o.status, 0) << o.err;
  for (int i = 1; i <= 12; ++i) {
    const auto n = std::to_string(i);
    EXPECT_EQ(testing::readFileOrEmpty(machine.home() / ("rc." + n)), "0\n")
        << testing::readFileOrEmpty(machine.home() / ("err." + n));
  }
  Outcome who = machine.nolt({"whoami"});
  EXPECT_EQ(who.status, 0) << who.err;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(machine.sessionFile().parent_path()))
    files += entry.path().filename() != "session.json";
  EXPECT_EQ(files, 0u) << "temporary files left behind";
}

}  // namespace
}  // namespace nolt::e2e
