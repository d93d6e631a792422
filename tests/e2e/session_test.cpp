/*
 * Runs the nolt command line against a dev server and checks what a user or script gets back: exit
 * status, text on both streams and the session file left on disk. Each test has a server and
 * machine object of its own, but within a test the order counts: a login writes the session file,
 * later runs take server and token from it, and a logout removes it. The statuses expected here
 * are 0 for success, 1 for a refused or failed run, 2 for wrong usage, 3 for missing or rejected
 * credentials, 4 for an unknown invite and 6 for an unreachable server.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;

class Session : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests use server.url()
  // without checking the server again.
  void SetUp() override { ASSERT_TRUE(server.ok()) << "the dev server did not start"; }

  // Feeds the password on stdin, newline included, and puts `extra` after the fixed arguments. The
  // outcome comes back unchecked, so a test that needs the session has to assert status 0 itself.
  Outcome login(const Machine& m, const std::string& email = DevServer::kStaff,
                std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"login",   "--api", server.url(),
                                     "--email", email,   "--password-stdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    return m.nolt(args, std::string(DevServer::kPassword) + "\n");
  }

  // Gives "" when the JSON has no token field. Empty text is not JSON and makes the parse throw,
  // so call this while a session is stored.
  std::string storedToken(const Machine& m) {
    return json::parse(testing::readFileOrEmpty(m.sessionFile())).value("token", "");
  }

  // Keeps the nine permission bits and drops the file type: 0100600 for a regular file becomes
  // 0600. `st` starts zeroed, so a failed stat gives 0, which matches neither mode expected below.
  static unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }

  DevServer server;
  Machine machine;
};

TEST_F(Session, LoginWhoamiLogout) {
  Outcome in = login(machine);
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out,
            "Signed in as:  staff@example.test\nName:          Budi Santoso\n"
            "Role:          staff\nServer:        " +
                server.url() + "\n");
  // The note about the stored session belongs on stderr, which leaves stdout with the account
  // lines alone.
  EXPECT_EQ(in.err, "Session stored. `nolt logout` forgets it.\n");
  // The file holds a token, so neither it nor its folder may be open to group or others.
  EXPECT_EQ(modeOf(machine.sessionFile()), 0600u);
  EXPECT_EQ(modeOf(machine.sessionFile().parent_path()), 0700u);
  json stored = json::parse(testing::readFileOrEmpty(machine.sessionFile()));
  EXPECT_EQ(stored["api"], server.url());
  EXPECT_TRUE(stored["signedInAt"].get<std::string>().ends_with("Z"));

  // The session remembers its server, so no --api is needed any more.
  Outcome who = machine.nolt({"whoami"});
  ASSERT_EQ(who.status, 0) << who.err;
  EXPECT_EQ(who.out,
            "Email:         staff@example.test\nName:          Budi Santoso\n"
            "Role:          staff\nServer:        " +
                server.url() + "\n");

  Outcome asJSON = machine.nolt({"whoami", "--json"});
  ASSERT_EQ(asJSON.status, 0);
  json v = json::parse(asJSON.out);
  EXPECT_EQ(v["email"], "staff@example.test");
  EXPECT_TRUE(v["id"].is_number_integer());
  EXPECT_EQ(v["api"], server.url());

  // Taken now because logout deletes the file, and the token is needed afterwards to show that the
  // server refuses it.
  const std::string token = storedToken(machine);
  // An empty token would be found at position 0 of any output, and the loop below would fail for
  // the wrong reason.
  ASSERT_FALSE(token.empty());
  for (const Outcome* o : {&in, &who, &asJSON}) {
    EXPECT_EQ(o->out.find(token), std::string::npos);
    EXPECT_EQ(o->err.find(token), std::string::npos);
  }

  Outcome out = machine.nolt({"logout"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out, "Signed out.\n");
  EXPECT_FALSE(std::filesystem::exists(machine.sessionFile()));
  // The token was ended on the server, not only forgotten here.
  Outcome stale = machine.nolt({"whoami", "--api", server.url()}, "", {{"NOLT_TOKEN", token}});
  // That run names its server with --api because the stored address went with the session file.
  EXPECT_EQ(stale.status, 3);

  // Signing out with no session left still succeeds and reports signedOut as true, so a script may
  // repeat it.
  Outcome again = machine.nolt({"logout", "--json"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(json::parse(again.out), (json{{"everywhere", false}, {"signedOut", true}}));
  Outcome nobody = machine.nolt({"whoami"});
  EXPECT_EQ(nobody.status, 3);
  EXPECT_EQ(nobody.err, "nolt: not signed in; run 'nolt login'\n");
}

TEST_F(Session, WrongPasswordAndStaleTokenExitThree) {
  // Spelled out instead of calling login(), which sends the right password.
  Outcome bad = machine.nolt(
      {"login", "--api", server.url(), "--email", DevServer::kStaff, "--password-stdin"},
      "wrong-password\n");
  EXPECT_EQ(bad.status, 3);
  EXPECT_FALSE(std::filesystem::exists(machine.sessionFile()));

  ASSERT_EQ(login(machine).status, 0);
  // A second machine signed in to the same account: its logout --everywhere has to end the first
  // machine's session too.
  Machine laptop;
  ASSERT_EQ(login(laptop).status, 0);
  Outcome everywhere = laptop.nolt({"logout", "--everywhere"});
  EXPECT_EQ(everywhere.status, 0) << everywhere.err;
  Outcome stale = machine.nolt({"whoami"});
  EXPECT_EQ(stale.status, 3);
  EXPECT_TRUE(stale.err.starts_with("nolt: ")) << stale.err;
}

TEST_F(Session, TokenGoesOnlyToTheServerItCameFrom) {
  ASSERT_EQ(login(machine).status, 0);
  const std::string token = storedToken(machine);
  DevServer other;
  ASSERT_TRUE(other.ok());

  Outcome elsewhere = machine.nolt({"whoami", "--api", other.url()});
  EXPECT_EQ(elsewhere.status, 3);
  EXPECT_EQ(elsewhere.err, "nolt: not signed in; run 'nolt login'\n");
  // The blanks and the trailing slash must not spoil the address: an unusable one gives status 2,
  // as "nowhere" does in PlainHttpOnlyToThisMachine.
  Outcome viaEnv = machine.nolt({"whoami"}, "", {{"NOLT_API_URL", " " + other.url() + "/ "}});
  EXPECT_EQ(viaEnv.status, 3);

  // An explicit token is sent wherever the run points; the other server does not know it.
  Outcome explicitToken = machine.nolt({"whoami", "--api", other.url(), "--token", token});
  EXPECT_EQ(explicitToken.status, 3);
  // Status 3 alone cannot tell the two refusals apart. The "not signed in" text means no token was
  // found for that server, so a different text shows that the explicit one was used.
  EXPECT_NE(explicitToken.err, "nolt: not signed in; run 'nolt login'\n");

  // Trailing slashes do not make a different server.
  Outcome slashed = machine.nolt({"whoami", "--api", server.url() + "//"});
  EXPECT_EQ(slashed.status, 0) << slashed.err;

  // --token and NOLT_TOKEN win over the stored session.
  Outcome envToken = machine.nolt({"whoami"}, "", {{"NOLT_TOKEN", "  not-a-token  "}});
  // The stored session is still good, so status 3 can only come from the variable being preferred
  // to it.
  EXPECT_EQ(envToken.status, 3);
  // The variable holds the good token and the flag a bad one; failing with 3 shows that the flag
  // wins over the variable.
  Outcome flagToken =
      machine.nolt({"whoami", "--token", "not-a-token"}, "", {{"NOLT_TOKEN", token}});
  EXPECT_EQ(flagToken.status, 3);
  Outcome goodEnv = machine.nolt({"whoami"}, "", {{"NOLT_TOKEN", token}});
  EXPECT_EQ(goodEnv.status, 0);
}

TEST_F(Session, PlainHttpOnlyToThisMachine) {
  const struct {
    std::vector<std::string> args;
    // The status tells how far a run got: 2 for an address that cannot be used, 1 for one refused
    // as plain http, 6 for one allowed but not reached, and 3 for a server that answered and
    // rejected the token. The loopback rows therefore pass the address check by ending in 6 or 3.
    int status;
    std::string err;  // prefix
  } cases[] = {
      {{"whoami", "--api", "http://quotes.example.test"},
       1,
       "nolt: http://quotes.example.test is plain http on a remote host, so a password or token "
       "would cross the network in clear; use https or pass --insecure if you know the network "
       "is trusted\n"},
      {{"whoami", "--api", "nowhere"}, 2, "nolt: \"nowhere\" is not a usable API URL\n"},
      {{"whoami", "--api", "http://quotes.example.test", "--insecure"},
       6,
       "nolt: reach the quotation server: "},
      {{"whoami", "--api", "http://[::1]:1"}, 6, "nolt: reach the quotation server: "},
      {{"whoami", "--api", "http://localhost:" + std::to_string(server.port())}, 3, "nolt: "},
  };
  for (const auto& c : cases) {
    // Without a token, whoami would stop at "not signed in" with status 3 whatever the address.
    // The server does not know "tok", hence the 3 in the localhost row.
    Outcome o = machine.nolt(c.args, "", {{"NOLT_TOKEN", "tok"}});
    // Index 2 is the URL, so a new row must keep its address in third place.
    EXPECT_EQ(o.status, c.status) << c.args[2] << ": " << o.err;
    EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
  }
  // The password is read before the address is judged, and never sent.
  Outcome o = machine.nolt({"login", "--api", "http://quotes.example.test", "--email",
                            DevServer::kStaff, "--password-stdin"},
                           "secret-password\n");
  // Status 1, not 6: the address was refused, not tried and found unreachable.
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("plain http on a remote host"), std::string::npos);
}

TEST_F(Session, PromptsRefuseWithoutTerminal) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"login", "--email", "a@b.c"},
       "nolt: no terminal to prompt on; pipe the password with --password-stdin\n"},
      {{"login"}, "nolt: --email is required (there is no way to guess it)\n"},
      {{"redeem", "tok"},
       "nolt: no terminal to prompt on; pipe the password with --password-stdin\n"},
      {{"password", "change"},
       "nolt: changing a password needs the current one, typed at a terminal; run this in a "
       "terminal (if you cannot sign in, ask an admin for a fresh invite with 'nolt users "
       "reset')\n"},
      {{"password", "change", "--password-stdin"},
       "nolt: changing a password needs the current one, typed at a terminal; run this in a "
       "terminal (if you cannot sign in, ask an admin for a fresh invite with 'nolt users "
       "reset')\n"},
      {{"redeem", "tok", "--password-stdin"},
       "nolt: the password must be at least 10 characters\n"},
  };
  for (const auto& c : cases) {
    // Nine characters, one short of the minimum of 10 that the last row tests. The other rows get
    // the same input and must still refuse, since waiting input does not stand in for a terminal.
    Outcome o = machine.nolt(c.args, "123456789\n");
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
    EXPECT_NE(o.err.find("usage: "), std::string::npos);
  }
  // With nothing on stdin the arguments are still correct, so this is a failed run with status 1
  // and not a usage error with status 2.
  Outcome empty =
      machine.nolt({"login", "--api", server.url(), "--email", "a@b.c", "--password-stdin"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "nolt: no password on stdin\n");
}

TEST_F(Session, RedeemThenSignIn) {
  // The password has 16 characters and passes the length rule, so status 4 is about the invite.
  Outcome unknown =
      machine.nolt({"redeem", "no-such-invite", "--api", server.url(), "--password-stdin"},
                   "long-enough-pass\n");
  EXPECT_EQ(unknown.status, 4) << unknown.err;
  Outcome ok =
      machine.nolt({"redeem", DevServer::kInvite, "--api", server.url(), "--password-stdin"},
                   "long-enough-pass\n");
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "Invite accepted. Sign in with `nolt login --email <you>`.\n");
  // Redeeming sets the password but leaves the user to sign in. The login() helper does not fit
  // here because it sends the dev server's standard password.
  Outcome in = machine.nolt(
      {"login", "--api", server.url(), "--email", "invitee@example.test", "--password-stdin"},
      "long-enough-pass\n");
  EXPECT_EQ(in.status, 0) << in.err;
}

TEST_F(Session, ProfileAndAccountRequests) {
  ASSERT_EQ(login(machine).status, 0);
  Outcome none = machine.nolt({"account", "requests"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "No deletion requests.\n");
  Outcome nothing = machine.nolt({"profile", "set"});
  EXPECT_EQ(nothing.status, 2);

  Outcome set =
      machine.nolt({"profile", "set", "--display-name", "Budi S.", "--email", "budi@example.test"});
  ASSERT_EQ(set.status, 0) << set.err;
  // The two changes differ: the display name applies at once, as the whoami below confirms, while
  // the email waits for an admin.
  EXPECT_EQ(set.out,
            "Display name changed to \"Budi S.\".\n"
            "Email change to budi@example.test requested; an admin has to approve it.\n"
            "Check it with `nolt account email-requests`.\n");
  Outcome who = machine.nolt({"whoami", "--json"});
  EXPECT_EQ(json::parse(who.out)["displayName"], "Budi S.");

  Outcome del = machine.nolt({"account", "delete-request"});
  ASSERT_EQ(del.status, 0) << del.err;
  EXPECT_EQ(del.out,
            "Deletion requested. An admin has to approve it.\n"
            "Check it with `nolt account requests`.\n");

  Outcome rows = machine.nolt({"account", "requests", "--json"});
  ASSERT_EQ(rows.status, 0);
  // ordered_json keeps the keys as printed. Plain json sorts them, which would turn id, status,
  // requestedAt into id, requestedAt, status and fail the check below.
  nlohmann::ordered_json v = nlohmann::ordered_json::parse(rows.out);
  EXPECT_EQ(v["count"], 1);
  ASSERT_EQ(v["requests"].size(), 1u);
  EXPECT_EQ(testing::jsonKeys(v["requests"][0]),
            (std::vector<std::string>{"id", "status", "requestedAt"}));

  Outcome emails = machine.nolt({"account", "email-requests"});
  ASSERT_EQ(emails.status, 0);
  EXPECT_TRUE(emails.out.starts_with("ID  STATUS   PROPOSED           REQUESTED\n")) << emails.out;
  EXPECT_NE(emails.out.find("budi@example.test"), std::string::npos);
}

TEST_F(Session, BrokenSessionFileIsReportedOnceWhenNotSignedIn) {
  // No login has run, so the folder may not exist yet, and an ofstream does not create one.
  std::filesystem::create_directories(machine.sessionFile().parent_path());
  std::ofstream(machine.sessionFile()) << "{";
  Outcome o = machine.nolt({"whoami"});
  EXPECT_EQ(o.status, 3);
  const std::string path = machine.sessionFile().string();
  // The text between the parentheses is the parser's own detail, so only what surrounds it is
  // pinned.
  EXPECT_TRUE(o.err.starts_with("nolt: " + path + " is not valid JSON (")) << o.err;
  EXPECT_TRUE(
      o.err.ends_with("); delete it and sign in again\n"
                      "nolt: not signed in; run 'nolt login'\n"))
      << o.err;
  // Signing in replaces it.
  ASSERT_EQ(login(machine).status, 0);
  EXPECT_EQ(machine.nolt({"whoami"}).status, 0);
}

TEST_F(Session, FailedWriteKeepsThePreviousSession) {
  ASSERT_EQ(login(machine).status, 0);
  const std::string before = testing::readFileOrEmpty(machine.sessionFile());
  // The next run may write no file longer than 64 bytes (a limit its child process inherits),
  // so writing the new session fails part way.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ kills a process that passes the limit. An ignored signal stays ignored
  // across exec, so the child's write fails with an error that it can report.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit drops; with the hard limit untouched, the old value can be restored
  // without privileges.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Signs in as another user, so a session that was replaced would differ from `before`.
  Outcome o = login(machine, DevServer::kAdmin);
  // Restored before any expectation, because the limit also binds this test process and whatever
  // files it writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "nolt: write " + machine.sessionFile().string() + ": file too large\n");
  EXPECT_EQ(testing::readFileOrEmpty(machine.sessionFile()), before);
  // The temporary file went with the failure.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(machine.sessionFile().parent_path()))
    names.push_back(e.path().filename().string());
  // The whole listing is compared, so a leftover under any name fails the test.
  EXPECT_EQ(names, std::vector<std::string>{"session.json"});
}

TEST_F(Session, SavedSettingsTakeEffect) {
  std::filesystem::create_directories(machine.sessionFile().parent_path());
  // The stream is a temporary, closed at the end of the statement, so the settings are on disk
  // before nolt starts.
  std::ofstream(machine.sessionFile().parent_path() / "config.json")
      << json{{"api", server.url() + "/"}, {"json", true}}.dump();
  // login() would pass --api and hide whether the saved address is used.
  Outcome in = machine.nolt({"login", "--email", DevServer::kStaff, "--password-stdin"},
                            std::string(DevServer::kPassword) + "\n");
  ASSERT_EQ(in.status, 0) << in.err;
  // Parsing works only if the saved "json" setting took effect, as no --json was given. The
  // address was saved with a trailing slash and must come back without it.
  EXPECT_EQ(json::parse(in.out)["api"], server.url());
  // A flag on the command line overrides the saved setting, in the direction of turning it off
  // too.
  Outcome human = machine.nolt({"whoami", "--json=false"});
  EXPECT_TRUE(human.out.starts_with("Email:")) << human.out;
}

}  // namespace
}  // namespace nolt::e2e
