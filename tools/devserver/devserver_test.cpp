/*
 * Exercises the development server from its parts up to the whole program over HTTP. The plain
 * tests and the two clock-driven fixtures call password records, tokens, accounts, options, the
 * quotation archive and the stores directly, so they can step time to an exact second. The HTTP
 * fixture seeds a State, registers the routes on a loopback server in this process and sends
 * requests to it, and its tests follow what one call leaves behind for the next. Each test builds
 * its own fixture, so nothing carries over between tests, but within a test the order of calls
 * usually matters. Refusals are compared by HTTP status and often by exact message, so rewording a
 * message or changing the seed breaks expectations here.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>
#include <span>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "accounts.h"
#include "api/verdict.h"
#include "crypto.h"
#include "loopback.h"
#include "options.h"
#include "pricing.h"
#include "quotations_store.h"
#include "reply.h"
#include "routes.h"
#include "state.h"
#include "testing.h"
#include "util/base64.h"

namespace nolt::devserver {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;

// The fixtures give this password to the accounts they create, and some request bodies below spell
// it out as literal JSON, so a change has to be made in both places. It must keep at least 10
// characters, the minimum that the redeem tests pin down.
constexpr std::string_view kPassword = "correct-horse-1";

// The HTTP status an error carries, or 0 when it holds no HttpFailure. The tables below also write
// 0 for a call that succeeds, so a row expecting 0 is an accepted one.
int statusOf(const Error& err) {
  const HttpFailure* f = as<HttpFailure>(err);
  return f ? f->status : 0;
}

// Two hashes of one password must differ, yet both must verify, which works only if the salt is
// read back from the record. The wrong guess differs in the case of its last letter, and an empty
// password must fail like any other wrong one.
TEST(DevserverPasswordHash, MatchesOnlyTheRightPasswordAndSaltsEachHash) {
  auto first = hashPassword("s3cret-enough");
  auto second = hashPassword("s3cret-enough");
  ASSERT_OK(first);
  ASSERT_OK(second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(verifyPassword("s3cret-enough", *first));
  EXPECT_TRUE(verifyPassword("s3cret-enough", *second));
  EXPECT_FALSE(verifyPassword("s3cret-enougH", *first));
  EXPECT_FALSE(verifyPassword("", *first));
}

// Takes a good record apart and rebuilds it with one fault at a time, so that a match can't be
// blamed on a wrong salt or password. Verification has to answer false for these, the empty record
// included, rather than fail in some other way.
TEST(DevserverPasswordHash, MalformedRecordsMatchNothing) {
  auto good = hashPassword("pw");
  ASSERT_OK(good);
  // The prefix pbkdf2-sha256 is 13 characters long, so its own '$' sits at index 13 and a search
  // from 14 finds the one after the iteration count. The 32 characters behind that are the salt,
  // and the hash is what follows the last '$'.
  std::string salt = good->substr(good->find('$', 14) + 1, 32);
  std::string hash = good->substr(good->rfind('$') + 1);
  // In order: no record, another algorithm name, an iteration count of zero, a negative one, one
  // in exponent form, an empty salt, a hash two characters short, a stray letter after the salt,
  // and one separator too many at the end.
  const std::string cases[] = {
      "",
      "pbkdf2-sha1$100000$" + salt + "$" + hash,
      "pbkdf2-sha256$0$" + salt + "$" + hash,
      "pbkdf2-sha256$-5$" + salt + "$" + hash,
      "pbkdf2-sha256$1e5$" + salt + "$" + hash,
      "pbkdf2-sha256$100000$$" + hash,
      "pbkdf2-sha256$100000$" + salt + "$" + hash.substr(2),
      "pbkdf2-sha256$100000$" + salt + "x$" + hash,
      "pbkdf2-sha256$100000$" + salt + "$" + hash + "$",
  };
  for (const std::string& record : cases) {
    EXPECT_FALSE(verifyPassword("pw", record)) << record;
  }
}

TEST(DevserverToken, IsSixtyFourHexDigitsAndFresh) {
  auto a = randomToken();
  auto b = randomToken();
  ASSERT_OK(a);
  ASSERT_OK(b);
  EXPECT_EQ(a->size(), 64u);
  // npos means that no character falls outside the set, so upper-case hex digits would fail here
  // too.
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

// Accounts on a clock the test moves by hand.
class DevserverAccounts : public ::testing::Test {
 protected:
  // The lambda reads now_ at every call, so a test moves time by assigning to it. now_ is declared
  // before accounts_ and therefore exists before and after it. Invites last 72 hours.
  DevserverAccounts() : accounts_([this] { return now_; }, 72h) {}

  // Prepares one account that can sign in and one with an empty password, which has to redeem an
  // invite first. The ids are kept because most account calls take an id and not an address.
  void SetUp() override {
    auto staff = accounts_.add("staff@example.test", "Budi Santoso", "staff", kPassword);
    ASSERT_OK(staff);
    staffId_ = staff->id;
    auto newcomer = accounts_.add("new@example.test", "Sari Wulandari", "staff", "");
    ASSERT_OK(newcomer);
    newcomerId_ = newcomer->id;
  }

  // Returns the session token, or an empty string after recording a failure. The test then runs
  // on, and an empty token is one that authenticate refuses with 401.
  std::string signIn(std::string_view email, std::string_view password) {
    auto s = accounts_.login(email, password);
    EXPECT_OK(s);
    return s ? s->token : std::string();
  }

  // Midnight on 14 December 2026, so the expected timestamps can be written out: a sign-in is
  // stamped 2026-12-14T00:00:00Z, and an invite issued now ends 72 hours later, on the 17th at the
  // same hour.
  TimePoint now_ = std::chrono::sys_days{std::chrono::December / 14 / 2026};
  Accounts accounts_;
  int64_t staffId_ = 0;
  int64_t newcomerId_ = 0;
};

// A wrong password, an unknown address and an account without a password must give the same status
// and text, so the answer doesn't tell which addresses have accounts.
TEST_F(DevserverAccounts, SignInIsRefusedAlikeForWrongPasswordAndUnknownAddress) {
  // A braced list in a range-for needs one element type, and the other pairs hold two const char*.
  // kPassword.data() fits that and ends in a null because the view covers a whole literal. The
  // last pair checks that an account without a password isn't opened by an empty one.
  for (auto [email, password] :
       {std::pair{"staff@example.test", "wrong-password"},
        std::pair{"nobody@example.test", kPassword.data()}, std::pair{"new@example.test", ""}}) {
    auto s = accounts_.login(email, password);
    ASSERT_FALSE(s) << email;
    EXPECT_EQ(statusOf(s.error()), 401);
    EXPECT_EQ(s.error().message(), "invalid email or password");
  }
  auto s = accounts_.login("  STAFF@example.test ", kPassword);
  ASSERT_OK(s);
  EXPECT_EQ(s->account.id, staffId_);
  EXPECT_EQ(s->account.lastLoginAt, "2026-12-14T00:00:00Z");
}

// Disabling ends the open session at once, and the right password then gets 403 instead of the 401
// for a wrong one. The password itself survives, since the same one works after the account is
// enabled again.
TEST_F(DevserverAccounts, DisabledAccountCannotSignInAndLosesItsSessions) {
  std::string token = signIn("staff@example.test", kPassword);
  ASSERT_OK(accounts_.setActive(staffId_, false));
  EXPECT_EQ(statusOf(accounts_.authenticate(token).error()), 401);
  auto s = accounts_.login("staff@example.test", kPassword);
  ASSERT_FALSE(s);
  EXPECT_EQ(statusOf(s.error()), 403);
  ASSERT_OK(accounts_.setActive(staffId_, true));
  EXPECT_OK(accounts_.login("staff@example.test", kPassword));
}

TEST_F(DevserverAccounts, LogoutEndsOneSessionAndEverywhereEndsOnlyThatAccounts) {
  ASSERT_OK(accounts_.add("other@example.test", "Other", "admin", kPassword));
  std::string a = signIn("staff@example.test", kPassword);
  std::string b = signIn("staff@example.test", kPassword);
  std::string c = signIn("staff@example.test", kPassword);
  std::string other = signIn("other@example.test", kPassword);
  EXPECT_NE(a, b);

  accounts_.logout(a);
  EXPECT_FALSE(accounts_.authenticate(a));
  EXPECT_OK(accounts_.authenticate(b));

  // The count covers sessions that were still open: three were started for this account and one
  // was logged out above, which leaves 2. The other account's session must not be counted or
  // ended.
  EXPECT_EQ(accounts_.logoutEverywhere(staffId_), 2u);
  EXPECT_FALSE(accounts_.authenticate(b));
  EXPECT_FALSE(accounts_.authenticate(c));
  EXPECT_OK(accounts_.authenticate(other));
  EXPECT_EQ(statusOf(accounts_.authenticate("").error()), 401);
}

// Checks both sides of the expiry instant. The invite is refused when the clock equals expiresAt
// and accepted one second earlier.
TEST_F(DevserverAccounts, InviteIsValidUntilItsExpiryAndNotAtIt) {
  auto invite = accounts_.issueInvite(newcomerId_);
  ASSERT_OK(invite);
  EXPECT_EQ(invite->expiresAt, "2026-12-17T00:00:00Z");
  // The clock now stands exactly at expiresAt. The first attempt answers 410 and also drops the
  // invite, which is why the same token is merely unknown, 404, on the second attempt.
  now_ += 72h;
  auto expired = accounts_.redeem(invite->token, "long-enough-pw");
  ASSERT_FALSE(expired);
  EXPECT_EQ(statusOf(expired.error()), 410);
  // An expired invite is gone; only a fresh one helps.
  EXPECT_EQ(statusOf(accounts_.redeem(invite->token, "long-enough-pw").error()), 404);

  auto fresh = accounts_.issueInvite(newcomerId_);
  ASSERT_OK(fresh);
  now_ += 72h - 1s;
  ASSERT_OK(accounts_.redeem(fresh->token, "long-enough-pw"));
  EXPECT_OK(accounts_.login("new@example.test", "long-enough-pw"));
  // Redeeming clears the flag, because the owner has now chosen the password.
  EXPECT_FALSE(accounts_.find(newcomerId_)->mustChangePassword);
}

// An account has one valid invite at a time: issuing the second makes the first unknown. Redeeming
// uses the invite up only when the password is accepted.
TEST_F(DevserverAccounts, InviteIsUsedOnceAndAReissueReplacesIt) {
  auto old = accounts_.issueInvite(newcomerId_);
  auto current = accounts_.issueInvite(newcomerId_);
  ASSERT_OK(old);
  ASSERT_OK(current);
  EXPECT_EQ(statusOf(accounts_.redeem(old->token, "long-enough-pw").error()), 404);

  // A refused password does not use the invite up.
  auto tooShort = accounts_.redeem(current->token, "123456789");
  // Nine characters are one short of the minimum of 10. The refusal must leave the token valid,
  // because the next call redeems it with a password of exactly 10.
  ASSERT_FALSE(tooShort);
  EXPECT_EQ(statusOf(tooShort.error()), 422);
  ASSERT_OK(accounts_.redeem(current->token, "1234567890"));
  EXPECT_EQ(statusOf(accounts_.redeem(current->token, "1234567890").error()), 404);
  EXPECT_EQ(statusOf(accounts_.issueInvite(999).error()), 404);
}

// An invite for an account that already has a password acts as a reset. The old password works
// until the invite is redeemed, then it stops and the open sessions end with it.
TEST_F(DevserverAccounts, RedeemingAResetEndsTheOldPasswordAndSessions) {
  std::string token = signIn("staff@example.test", kPassword);
  auto invite = accounts_.issueInvite(staffId_);
  ASSERT_OK(invite);
  ASSERT_OK(accounts_.redeem(invite->token, "brand-new-password"));
  EXPECT_FALSE(accounts_.authenticate(token));
  EXPECT_FALSE(accounts_.login("staff@example.test", kPassword));
  EXPECT_OK(accounts_.login("staff@example.test", "brand-new-password"));
}

// The two refused attempts come first and must change nothing, which the live session elsewhere
// shows. Only the accepted change ends the other sessions, and the token passed as the last
// argument marks the one to keep.
TEST_F(DevserverAccounts, PasswordChangeChecksTheCurrentOneAndKeepsOnlyThisSession) {
  std::string mine = signIn("staff@example.test", kPassword);
  std::string elsewhere = signIn("staff@example.test", kPassword);

  auto wrong = accounts_.changePassword(staffId_, "not-the-password", "another-password", mine);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(statusOf(wrong.error()), 401);
  auto shortOne = accounts_.changePassword(staffId_, kPassword, "short", mine);
  ASSERT_FALSE(shortOne);
  EXPECT_EQ(statusOf(shortOne.error()), 422);
  EXPECT_OK(accounts_.authenticate(elsewhere));

  ASSERT_OK(accounts_.changePassword(staffId_, kPassword, "another-password", mine));
  EXPECT_OK(accounts_.authenticate(mine));
  EXPECT_FALSE(accounts_.authenticate(elsewhere));
  EXPECT_FALSE(accounts_.login("staff@example.test", kPassword));
  EXPECT_OK(accounts_.login("staff@example.test", "another-password"));
}

TEST_F(DevserverAccounts, RequestsAreRefusedWhileOneIsPendingOrTheAddressIsTaken) {
  struct Case {
    std::string_view email;
    int status;
  } cases[] = {
      {"staff@example.test", 422},  // already this account's
      {"NEW@example.test", 409},    // another account's
      {"not an address", 422},     {"budi@example.test", 0},
      {"budi2@example.test", 409},  // one is pending
  };
  for (const Case& c : cases) {
    auto row = accounts_.requestEmailChange(staffId_, c.email);
    EXPECT_EQ(row ? 0 : statusOf(row.error()), c.status) << c.email;
  }
  // Refused requests leave no row behind, so the single accepted one is all there is, and it
  // belongs to the account that asked.
  auto rows = accounts_.requestsOf(staffId_, RequestKind::EmailChange);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].proposedEmail, "budi@example.test");
  EXPECT_EQ(rows[0].status, "pending");
  EXPECT_TRUE(accounts_.requestsOf(newcomerId_, RequestKind::EmailChange).empty());

  // A pending email change doesn't block a deletion request, since each kind is checked for a
  // pending one of its own. A second deletion request then gets 409.
  ASSERT_OK(accounts_.requestDeletion(staffId_));
  EXPECT_EQ(statusOf(accounts_.requestDeletion(staffId_).error()), 409);
  EXPECT_EQ(accounts_.requestsOf(staffId_, RequestKind::Deletion).size(), 1u);
}

// Parts with units add up, so 1h30m is 3600 + 1800 = 5400 seconds. A bare number counts as seconds
// only when it stands alone: 120 is accepted and 1h30 is not. The 20-digit hour count exceeds a
// 64-bit integer and must be refused rather than wrap.
TEST(DevserverDuration, ParsesUnitsAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    int64_t seconds;  // -1: refused
  } cases[] = {
      {"72h", 72 * 3600}, {"90m", 5400},
      {"1h30m", 5400},    {"45s", 45},
      {"0", 0},           {"0s", 0},
      {"120", 120},       {"", -1},
      {"h", -1},          {"5d", -1},
      {"-5s", -1},        {"1h30", -1},
      {"1.5h", -1},       {"99999999999999999999h", -1},
  };
  for (const Case& c : cases) {
    auto d = parseDuration(c.text);
    EXPECT_EQ(d ? d->count() : -1, c.seconds) << c.text;
  }
}

// The second argument is the password from the environment. An empty one counts as absent, which
// makes parsing fail when no flag is given, and the flag wins when both are present.
TEST(DevserverOptions, PasswordComesFromTheFlagOrTheEnvironmentAndIsRequired) {
  std::string_view none[] = {"--port", "0"};
  EXPECT_FALSE(parseOptions(none, ""));
  auto fromEnv = parseOptions(none, "env-password");
  ASSERT_OK(fromEnv);
  EXPECT_EQ(fromEnv->password, "env-password");
  // Values are accepted both after '=' and as the next argument. A lifetime of zero is a valid
  // setting and must not be taken for a missing one.
  std::string_view flag[] = {"--password=flag-password", "--invite-ttl", "0s"};
  auto fromFlag = parseOptions(flag, "env-password");
  ASSERT_OK(fromFlag);
  EXPECT_EQ(fromFlag->password, "flag-password");
  EXPECT_EQ(fromFlag->inviteTtl, 0s);
  // A port has 16 bits, so 70000 is beyond the highest, 65535, while the 0 used above is accepted.
  std::string_view bad[] = {"--port", "70000"};
  EXPECT_FALSE(parseOptions(bad, "pw"));
}

TEST(DevserverOptions, CertificateAndKeyGoTogether) {
  std::string_view both[] = {"--tls-cert", "server.pem", "--tls-key=server.key"};
  auto tls = parseOptions(both, "pw");
  ASSERT_OK(tls);
  EXPECT_EQ(tls->tlsCert, "server.pem");
  EXPECT_EQ(tls->tlsKey, "server.key");
  std::string_view certOnly[] = {"--tls-cert", "server.pem"};
  auto alone = parseOptions(certOnly, "pw");
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().message(), "--tls-cert and --tls-key go together");
}

// The whole server in this process on a free loopback port, seeded as the executable seeds it.
class DevserverHttp : public ::testing::Test {
 protected:
  // The data and the routes are in place before the server starts, so no request meets a
  // half-filled state. The client comes last because it needs the port the server was bound to. A
  // failed ASSERT here makes GoogleTest skip the test body, so client_ isn't used while null.
  void SetUp() override {
    ASSERT_OK(seed(state_, Seed{std::string(kPassword), "invite-for-sari"}));
    registerAll(server_.http, state_);
    ASSERT_TRUE(server_.ok());
    server_.Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.port());
  }

  // Status and decoded body (null for an empty one).
  std::pair<int, json> call(const std::string& method, const std::string& path,
                            const std::string& body = "", const std::string& token = "") {
    // An empty token sends no Authorization header at all, which is how the tests act as a caller
    // who hasn't signed in.
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // GET and DELETE ignore the body argument. A method name that isn't listed here is sent as a
    // POST.
    httplib::Result r = method == "GET"      ? client_->Get(path, headers)
                        : method == "DELETE" ? client_->Delete(path, headers)
                        : method == "PUT"    ? client_->Put(path, headers, body, "application/json")
                        : method == "PATCH"
                            ? client_->Patch(path, headers, body, "application/json")
                            : client_->Post(path, headers, body, "application/json");
    // No answer at all gives -1, which can't be mistaken for an HTTP status.
    if (!r) return {-1, nullptr};
    // The last argument turns exceptions off, so a body that isn't JSON becomes a discarded value
    // and the comparison in the test fails instead of the parser throwing.
    return {r->status, r->body.empty() ? json(nullptr) : json::parse(r->body, nullptr, false)};
  }

  // The first line of the answer to `request`, sent as it stands on a fresh connection.
  std::string rawStatusLine(const std::string& request) {
    // Plain sockets send the bytes unchanged, where the HTTP client would add headers of its own.
    // The address must be in network byte order, hence htons and htonl.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server_.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      // The status line opens the answer, so one read is cut at the first CRLF below. If
      // connecting, sending or reading fails, the answer stays empty and the caller's comparison
      // reports it.
      char buf[512];
      ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n > 0) answer.assign(buf, static_cast<size_t>(n));
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
  }

  // Works for the seeded accounts because the seed gave them kPassword. A refused sign-in is
  // recorded as a failure and yields an empty token, so the later calls in that test go out
  // without one.
  std::string login(std::string_view email) {
    auto [status, body] =
        call("POST", "/v1/auth/login", json{{"email", email}, {"password", kPassword}}.dump());
    EXPECT_EQ(status, 200) << body;
    return body.value("token", "");
  }

  // This fixture runs on the real clock, unlike the two with now_, so its tests avoid fixed dates
  // and years.
  State state_{systemClock(), 72h};
  nolt::testing::LoopbackServer server_;  // stops before the state its handlers use goes
  // Declared last and so destroyed first, which closes the client's connection before the server
  // stops.
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(DevserverHttp, SignInAnswersTheUserAndTheTokenWorksUntilLogout) {
  auto [status, body] = call("POST", "/v1/auth/login",
                             R"({"email":"admin@example.test","password":"correct-horse-1"})");
  ASSERT_EQ(status, 200) << body;
  std::string token = body["token"];
  EXPECT_EQ(token.size(), 64u);
  // JSON objects compare by content and not by key order, and an extra key would fail as well.
  // This pins the fields shown to the user and the id 1 of the seeded admin account.
  EXPECT_EQ(body["user"], (json{{"id", 1},
                                {"email", "admin@example.test"},
                                {"displayName", "Dewi Kartika"},
                                {"role", "admin"}}));

  // The same user object must come back from the token alone. After the logout below, that token
  // gets 401 with both a code for programs and a text for people.
  EXPECT_EQ(call("GET", "/v1/auth/me", "", token), (std::pair{200, body["user"]}));
  EXPECT_EQ(call("POST", "/v1/auth/logout", "", token).first, 204);
  auto [after, refusal] = call("GET", "/v1/auth/me", "", token);
  EXPECT_EQ(after, 401);
  EXPECT_EQ(refusal["code"], "unauthorized");
  EXPECT_FALSE(refusal["error"].get<std::string>().empty());
}

// The HTTP client sends a Content-Length even for an empty body, so the request is written by
// hand. Asking for the session afterwards shows that the logout really ran and that the 204 wasn't
// an empty gesture.
TEST_F(DevserverHttp, BodilessPostWithoutContentLengthIsServed) {
  std::string token = login("staff@example.test");
  std::string line = rawStatusLine(
      "POST /v1/auth/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Authorization: Bearer " +
      token + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(line, "HTTP/1.1 204 No Content");
  EXPECT_EQ(call("GET", "/v1/auth/me", "", token).first, 401);
}

TEST_F(DevserverHttp, RefusalsCarryStatusAndErrorText) {
  std::string staff = login("staff@example.test");
  // The messages are compared word for word. The rows tell apart a body that can't be parsed, 400,
  // from one that parses but has a missing or bad field, 422. The short password is sent with a
  // valid invite, so the 422 comes from its length.
  struct Case {
    std::string method, path, body, token;
    int status;
    std::string error;
  } cases[] = {
      {"POST", "/v1/auth/login", "not json", "", 400, "the request body must be a JSON object"},
      {"POST", "/v1/auth/login", R"({"email":"staff@example.test"})", "", 422,
       "password is required"},
      {"POST", "/v1/auth/login", R"({"email":"staff@example.test","password":"nope-nope-1"})", "",
       401, "invalid email or password"},
      {"GET", "/v1/auth/me", "", "0123", 401, "the session has ended; sign in again"},
      {"PATCH", "/v1/auth/profile", R"({"displayName":" "})", staff, 422,
       "displayName must not be empty"},
      {"POST", "/v1/auth/deletion-request", "{}", staff, 422, "confirm must be true"},
      {"POST", "/v1/auth/redeem", R"({"token":"invite-for-sari","newPassword":"short"})", "", 422,
       "the password must be at least 10 characters"},
      {"POST", "/v1/auth/redeem", R"({"token":"unknown","newPassword":"long-enough-1"})", "", 404,
       "the invite token is unknown or used"},
      {"POST", "/v1/admin/users", R"({"email":"x@example.test","displayName":"X"})", staff, 403,
       "this needs an admin account"},
      {"GET", "/v1/no/such/path", "", "", 404, "no such endpoint: GET /v1/no/such/path"},
  };
  for (const Case& c : cases) {
    auto [status, body] = call(c.method, c.path, c.body, c.token);
    EXPECT_EQ(status, c.status) << c.method << " " << c.path << " " << c.body;
    // value() throws on anything but an object, so this also requires each refusal to have a JSON
    // object as its body.
    EXPECT_EQ(body.value("error", ""), c.error) << c.method << " " << c.path << " " << c.body;
  }
}

// The router checks every row's access before its handler reads the request (the body here is
// not even JSON), and only the sign-in, the invite, the release notes, the portal and the
// liveness checks are open to anyone.
TEST_F(DevserverHttp, EveryRouteIsGuardedByItsAccessColumn) {
  std::string staff = login("staff@example.test");
  const json noToken = {{"error", "sign in first; no bearer token was sent"},
                        {"code", "unauthorized"}};
  const json notAdmin = {{"error", "this needs an admin account"}, {"code", "forbidden"}};
  std::set<std::string> open;
  size_t rows = 0;
  // Walks the server's own route table, so a new route is checked without a change here. Only a
  // new public route has to be added by hand to the expected set below.
  for (std::span<const Route> family : routeTable()) {
    for (const Route& r : family) {
      ++rows;
      const char* method = r.method == Method::Get      ? "GET"
                           : r.method == Method::Delete ? "DELETE"
                           : r.method == Method::Put    ? "PUT"
                           : r.method == Method::Patch  ? "PATCH"
                                                        : "POST";
      // Puts 1 in place of each parenthesised group, so that a pattern becomes a path it matches:
      // /v/([0-9A-Za-z]+) turns into /v/1. The row name keeps the pattern itself, for messages and
      // for the public set.
      std::string path =
          std::regex_replace(std::string(r.pattern), std::regex(R"(\([^)]*\))"), "1");
      std::string row = fmt::format("{} {}", method, r.pattern);
      if (r.access == Access::Public) {
        open.insert(row);
        continue;
      }
      // A handler that read the body first would answer 400 for text that isn't JSON, so the 401
      // shows that the access check comes earlier.
      EXPECT_EQ(call(method, path, "not json"), (std::pair{401, noToken})) << row;
      // The staff token is tried on admin rows only. On the other guarded rows it would pass and
      // run the handler, and one of those, the logout, would end the session this loop depends on.
      if (r.access == Access::Admin) {
        EXPECT_EQ(call(method, path, "not json", staff), (std::pair{403, notAdmin})) << row;
      }
    }
  }
  EXPECT_EQ(open, (std::set<std::string>{"POST /v1/auth/login", "POST /v1/auth/redeem",
                                         "GET /v1/app/latest", "GET /v1/app/changelog",
                                         "GET /v/([0-9A-Za-z]+)", "POST /verify", "GET /health",
                                         "GET /healthz"}));
  // Without a guarded row the checks in the loop would not have run, so there must be more rows
  // than public ones.
  EXPECT_GT(rows, open.size());
}

// Follows a new account through its whole life: created without a password, given one by an
// invite, signed in, then disabled.
TEST_F(DevserverHttp, AdminCreatesAnAccountWhoseInviteSetsItsPassword) {
  std::string admin = login("admin@example.test");
  auto [created, user] = call("POST", "/v1/admin/users",
                              R"({"email":"agus@example.test","displayName":"Agus Salim"})", admin);
  ASSERT_EQ(created, 201) << user;
  // The request named no role, so this is the default.
  EXPECT_EQ(user["role"], "staff");
  EXPECT_EQ(user["mustChangePassword"], true);
  int64_t id = user["id"];

  // The reset route issues the invite for a first password as well. Its token is what the owner
  // redeems, without being signed in.
  auto [issued, invite] = call("POST", fmt::format("/v1/admin/users/{}/reset", id), "", admin);
  ASSERT_EQ(issued, 200) << invite;
  json redeem = {{"token", invite["token"]}, {"newPassword", "agus-password-1"}};
  EXPECT_EQ(call("POST", "/v1/auth/redeem", redeem.dump()).first, 204);
  auto [signedIn, answer] = call("POST", "/v1/auth/login",
                                 R"({"email":"agus@example.test","password":"agus-password-1"})");
  EXPECT_EQ(signedIn, 200) << answer;

  EXPECT_EQ(
      call("PATCH", fmt::format("/v1/admin/users/{}/active", id), R"({"active":false})", admin)
          .first,
      200);
  EXPECT_EQ(call("POST", "/v1/auth/login",
                 R"({"email":"agus@example.test","password":"agus-password-1"})")
                .first,
            403);
  EXPECT_EQ(call("POST", "/v1/admin/users/999/reset", "", admin).first, 404);
}

// Deletion requests come back as a bare array and email changes as an object with a requests list.
// Clients depend on the difference, so the two must not be unified. With nothing filed, the first
// is an empty array and not null.
TEST_F(DevserverHttp, OwnRequestsComeBackInTheirTwoShapes) {
  std::string staff = login("staff@example.test");
  EXPECT_EQ(call("GET", "/v1/auth/deletion-requests/mine", "", staff),
            (std::pair{200, json::array()}));
  EXPECT_EQ(call("POST", "/v1/auth/deletion-request", R"({"confirm":true})", staff).first, 201);
  EXPECT_EQ(call("POST", "/v1/auth/email-change-request", R"({"email":"budi@example.test"})", staff)
                .first,
            201);

  auto [s1, deletions] = call("GET", "/v1/auth/deletion-requests/mine", "", staff);
  ASSERT_EQ(s1, 200);
  ASSERT_TRUE(deletions.is_array());
  ASSERT_EQ(deletions.size(), 1u);
  EXPECT_EQ(deletions[0]["status"], "pending");
  EXPECT_TRUE(deletions[0]["id"].is_number_integer());
  EXPECT_TRUE(deletions[0]["requestedAt"].is_string());

  auto [s2, emails] = call("GET", "/v1/auth/email-change-requests/mine", "", staff);
  ASSERT_EQ(s2, 200);
  ASSERT_EQ(emails["requests"].size(), 1u);
  EXPECT_EQ(emails["requests"][0]["proposedEmail"], "budi@example.test");
}

// The archive on a clock the test moves by hand.
class DevserverArchive : public ::testing::Test {
 protected:
  // Builds the least the archive needs to file a revision. customerCode is what appears in the
  // quote number, while clientId says whose quotation it is.
  NewRevision revisionFor(int64_t clientId, int code, std::string subject) {
    NewRevision nr;
    nr.clientId = clientId;
    nr.customerCode = code;
    nr.customerName = fmt::format("Client {}", code);
    nr.content.subject = std::move(subject);
    // The archive calls this once number, revision and short ID are settled, so the rendered text
    // can contain them. The reissue test checks the result.
    nr.render = [](const FiledQuotation& q, const Revision& r) {
      return fmt::format("{} rev {} {}", q.quoteNumber, r.number, r.shortId);
    };
    return nr;
  }

  // The last day of 2026, so that one day's step crosses into a new year.
  TimePoint now_ = std::chrono::sys_days{std::chrono::December / 31 / 2026};
  Quotations archive_{[this] { return now_; }};
};

// Each client code has its own count, which starts again every year. Peeking twice gives the same
// number, and filing then hands out exactly that one.
TEST_F(DevserverArchive, NumbersCountPerClientAndYearAndPeekingAllocatesNothing) {
  EXPECT_EQ(archive_.peekNumber(2), "Q-02-2026-0001");
  EXPECT_EQ(archive_.peekNumber(2), "Q-02-2026-0001");
  auto a = archive_.fileNew(revisionFor(10, 2, "a"));
  auto b = archive_.fileNew(revisionFor(11, 7, "b"));
  auto c = archive_.fileNew(revisionFor(10, 2, "c"));
  ASSERT_OK(a);
  ASSERT_OK(b);
  ASSERT_OK(c);
  EXPECT_EQ(a->quoteNumber, "Q-02-2026-0001");
  EXPECT_EQ(b->quoteNumber, "Q-07-2026-0001");
  EXPECT_EQ(c->quoteNumber, "Q-02-2026-0002");
  EXPECT_EQ(a->revision, 1);
  EXPECT_NE(a->uuid, c->uuid);
  EXPECT_EQ(archive_.peekNumber(2), "Q-02-2026-0003");

  // A deleted quotation's number is never handed out again.
  ASSERT_OK(archive_.remove(c->id));
  EXPECT_EQ(archive_.peekNumber(2), "Q-02-2026-0003");
  EXPECT_EQ(statusOf(archive_.remove(c->id).error()), 404);

  // The clock is now at 1 January 2027. The year in the number changes and the count returns to
  // 0001, although two numbers were used for this client in 2026.
  now_ += std::chrono::days(1);
  EXPECT_EQ(archive_.peekNumber(2), "Q-02-2027-0001");
  auto next = archive_.fileNew(revisionFor(10, 2, "d"));
  ASSERT_OK(next);
  EXPECT_EQ(next->quoteNumber, "Q-02-2027-0001");

  std::vector<std::string> order;
  for (const FiledQuotation& q : archive_.list())
    order.push_back(q.revisions.back().subject);
  // Newest first. The quotation c is absent because it was removed, even though its number stays
  // taken.
  EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "a"}));
}

TEST_F(DevserverArchive, ReissueAddsTheNextRevisionUnderTheSameNumber) {
  auto first = archive_.fileNew(revisionFor(10, 2, "first"));
  ASSERT_OK(first);
  // A reissue keeps the id and the quote number and gets revision 2 with a short ID of its own. It
  // uses no number from the sequence, so the next one is still 0002.
  auto second = archive_.fileRevision(first->quoteNumber, revisionFor(10, 2, "second"));
  ASSERT_OK(second);
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->quoteNumber, first->quoteNumber);
  EXPECT_EQ(second->revision, 2);
  EXPECT_NE(second->shortId, first->shortId);
  EXPECT_EQ(archive_.peekNumber(2), "Q-02-2026-0002");

  auto q = archive_.find(first->id);
  ASSERT_OK(q);
  ASSERT_EQ(q->revisions.size(), 2u);
  EXPECT_EQ(q->revisions[0].subject, "first");
  EXPECT_EQ(q->revisions[1].html, fmt::format("{} rev 2 {}", first->quoteNumber, second->shortId));
  // The short ID of a replaced revision still resolves. The pair's second member is the revision
  // it belongs to, which lets a caller see that it isn't the latest.
  auto verified = archive_.findShortId(first->shortId);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->second, 1);

  // An unknown quote number is 404. A known one filed for another client is 422, so a revision
  // can't move a quotation from client 10 to client 11.
  EXPECT_EQ(statusOf(archive_.fileRevision("Q-02-2026-0099", revisionFor(10, 2, "x")).error()),
            404);
  EXPECT_EQ(statusOf(archive_.fileRevision(first->quoteNumber, revisionFor(11, 7, "x")).error()),
            422);
}

TEST(DevserverShortId, IsTenAlphanumericsAndFresh) {
  auto a = randomShortId();
  auto b = randomShortId();
  ASSERT_OK(a);
  ASSERT_OK(b);
  EXPECT_EQ(a->size(), 10u);
  // The 62 ASCII letters and digits, the same set that the public /v/ route accepts in its path.
  EXPECT_EQ(a->find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos);
  EXPECT_NE(*a, *b);
}

TEST(DevserverClients, AddChecksCodeTextAndUniquenessAndRemoveRefusesClientsWithQuotations) {
  MemoryClientStore clients;
  auto first = clients.add(2, " PT Sinar Medika Utama ", "Medan");
  ASSERT_OK(first);
  EXPECT_EQ(first->name, "PT Sinar Medika Utama");
  // Codes run from 1 to 99, so 0, 100 and -3 fail on range, while 2 is valid but taken. Names and
  // addresses are trimmed before the check, so a lone space or tab counts as empty. None of these
  // may add a client, which the list size confirms.
  struct Case {
    int64_t code;
    std::string name, address;
    int status;
  } cases[] = {
      {0, "A", "B", 422}, {100, "A", "B", 422}, {-3, "A", "B", 422},
      {2, "A", "B", 409}, {3, " ", "B", 422},   {3, "A", "\t", 422},
  };
  for (const Case& c : cases) {
    auto added = clients.add(c.code, c.name, c.address);
    EXPECT_EQ(added ? 0 : statusOf(added.error()), c.status) << c.code << " " << c.name;
  }
  EXPECT_EQ(clients.list()->size(), 1u);

  // nullopt leaves a field as it is, while an empty string is a value and is refused. That is why
  // the two edits here end differently.
  auto edited = clients.edit(first->id, std::nullopt, std::string("Jl. Baru 1, Medan"));
  ASSERT_OK(edited);
  EXPECT_EQ(edited->name, "PT Sinar Medika Utama");
  EXPECT_EQ(edited->primaryAddress, "Jl. Baru 1, Medan");
  EXPECT_EQ(statusOf(clients.edit(first->id, std::string(""), std::nullopt).error()), 422);

  int64_t quotations = 1;
  // The store asks this callback how many quotations the client has. It captures the variable by
  // reference, so setting it to 0 below changes the answer for the next removal. Once the client
  // is gone, the result is 404 whatever the count.
  auto count = [&](int64_t) { return quotations; };
  EXPECT_EQ(statusOf(clients.remove(first->id, count).error()), 409);
  quotations = 0;
  ASSERT_OK(clients.remove(first->id, count));
  EXPECT_EQ(statusOf(clients.remove(first->id, count).error()), 404);
}

TEST(DevserverCompany, UpdateIsAllOrNothingAndChecksColoursAndCurrency) {
  MemoryCompanyStore company;
  // Colours need a '#' and hex digits: 244f39 lacks the first and #12345g has a wrong last digit.
  // A number in place of a text is refused too.
  struct Case {
    json changes;
    int status;
  } refused[] = {
      {{{"LegalName", " "}}, 422},
      {{{"Currency", "XYZ"}}, 422},
      {{{"ThemeQDeep", "244f39"}}, 422},
      {{{"ThemePInk", "#12345g"}}, 422},
      {{{"CanonicalUoM", "kg"}}, 422},
      {{{"Phone", 12}}, 422},
      // The good change before the bad colour must not stick.
      {{{"Email", "x@example.test"}, {"ThemeQInk", "red"}}, 422},
  };
  // Copies the profile before the loop, so that the comparison afterwards isn't made against a
  // record that was changed meanwhile.
  CompanyProfile before = *company.profile();
  for (const Case& c : refused) {
    auto updated = company.update(c.changes);
    EXPECT_EQ(updated ? 0 : statusOf(updated.error()), c.status) << c.changes;
  }
  EXPECT_EQ(company.profile()->email, before.email);

  // The currency is trimmed and put in upper case before it is checked, so " usd " is stored as
  // USD. An empty Phone is allowed, unlike an empty LegalName, and the JSON then leaves the field
  // out.
  auto updated = company.update({{"Currency", " usd "}, {"ThemePDeep", "#0A1B2C"}, {"Phone", ""}});
  ASSERT_OK(updated);
  EXPECT_EQ(updated->currency, "USD");
  EXPECT_EQ(updated->themePDeep, "#0A1B2C");
  EXPECT_EQ(updated->legalName, before.legalName);
  json j = companyProfileJson(*updated, true);
  EXPECT_FALSE(j.contains("Phone"));
  EXPECT_EQ(j["HasLogo"], true);
}

TEST(DevserverQuotationInput, DecodingNamesTheFieldAtFault) {
  // The bounds are tried one step outside: 256 for a field that holds up to 255, and 4294967296,
  // which is 2 to the power of 32, for Qty. Nested faults are named by their path with indexes
  // from zero, so the second item is Items[1]. A null list is accepted as no items.
  struct Case {
    std::string body;
    std::string error;  // empty: accepted
  } cases[] = {
      {R"({"CustomerID":2,"Items":null})", ""},
      {R"({"CustomerID":256})", "CustomerID must be a whole number between 0 and 255"},
      {R"({"Validity":-1})", "Validity must be a whole number between 0 and 255"},
      {R"({"PaymentTerm":1.5})", "PaymentTerm must be a whole number between 0 and 255"},
      {R"({"Subject":7})", "Subject must be a string"},
      {R"({"Customer":2})", "input: unknown field \"Customer\""},
      {R"({"Items":{}})", "Items must be a list"},
      {R"({"Items":[{"Qty":4294967296}]})",
       "Items[0].Qty must be a whole number between 0 and 4294967295"},
      {R"({"Items":[{},{"SubItems":[{"MarginEnabled":"yes"}]}]})",
       "Items[1].SubItems[0].MarginEnabled must be true or false"},
      {R"({"Items":[{"SubItems":[{"SubSubItems":[{"Text":"x"}]}]}]})",
       "Items[0].SubItems[0].SubSubItems[0]: unknown field \"Text\""},
      {R"({"Items":[7]})", "Items[0] must be an object"},
  };
  for (const Case& c : cases) {
    auto in = decodeQuotationInput(json::parse(c.body));
    // An accepted body yields an empty text here, so one comparison covers both kinds of row.
    EXPECT_EQ(in ? "" : in.error().message(), c.error) << c.body;
    if (!in) {
      EXPECT_EQ(statusOf(in.error()), 422) << c.body;
    }
  }
}

// The worked example as the client sends it.
json workedExample() {
  // Two items carry their own price and have null SubItems. The third has UnitPrice 0 and takes
  // its price from its sub-items. Margins and discounts are switched on in different combinations,
  // so the expected total covers those cases together.
  return json::parse(R"({
    "Incoterm": "DAP", "Subject": "Supply and installation of electrical and mechanical systems",
    "RecipientName": "Dr. A. Kelmar", "Note": "Delivery is ex-works.", "TaxZone": "FTZ",
    "TaxCategory": "", "TaxType": "Goods", "ServiceCategory": "",
    "Items": [
      {"Description": "Control panel replacement", "UoM": "Lot", "SubItems": null,
       "UnitPrice": 15000000, "Qty": 2, "MarginPercent": 20, "DiscountPercent": 0,
       "DiscountEnabled": false, "MarginEnabled": true, "ShowSubPrices": false},
      {"Description": "Commissioning and handover", "UoM": "LS", "SubItems": null,
       "UnitPrice": 4000000, "Qty": 1, "MarginPercent": 25, "DiscountPercent": 10,
       "DiscountEnabled": true, "MarginEnabled": true, "ShowSubPrices": false},
      {"Description": "Trauma system upgrade", "UoM": "Lot", "UnitPrice": 0, "Qty": 1,
       "MarginPercent": 0, "DiscountPercent": 0, "DiscountEnabled": false,
       "MarginEnabled": false, "ShowSubPrices": true,
       "SubItems": [
         {"Description": "Panel beds", "UoM": "Pc", "UnitCost": 8500000, "Qty": 2,
          "MarginPercent": 20, "DiscountPercent": 0, "DiscountEnabled": false,
          "MarginEnabled": true,
          "SubSubItems": [{"Description": "Powder-coated, with mounting hardware"}]},
         {"Description": "Monitor arms and cabling", "UoM": "LS", "UnitCost": 1200000, "Qty": 1,
          "MarginPercent": 0, "DiscountPercent": 10, "DiscountEnabled": true,
          "MarginEnabled": false, "SubSubItems": null}]}],
    "DiscountPercent": 0, "PaymentTerm": 90, "LeadTimeYears": 1, "LeadTimeMonths": 2,
    "LeadTimeWeeks": 3, "LeadTimeDays": 4, "CustomerID": 2, "Validity": 30})");
}

TEST(DevserverQuotationInput, EncodingRoundTripsTheWorkedExample) {
  auto in = decodeQuotationInput(workedExample());
  ASSERT_OK(in);
  ASSERT_EQ(in->Items.size(), 3u);
  EXPECT_EQ(in->Items[2].SubItems[0].SubSubItems.size(), 1u);
  ordered_json encoded = core::toJson(*in);
  // Items without sub-items are written as null and not as an empty list, as they came in.
  // Decoding has to accept both the null and the list for the round trip to end in an equal value.
  EXPECT_TRUE(encoded["Items"][0]["SubItems"].is_null());
  auto again = decodeQuotationInput(json::parse(encoded.dump()));
  ASSERT_OK(again);
  EXPECT_EQ(*again, *in);
}

TEST_F(DevserverHttp, PrepareAnswersBothViewsOfTheCoresPricing) {
  std::string staff = login("staff@example.test");
  auto [status, body] = call("POST", "/v1/quotations/prepare", workedExample().dump(), staff);
  ASSERT_EQ(status, 200) << body;
  EXPECT_EQ(body["customer"]["RecipientCompany"], "PT Sinar Medika Utama");
  // Item 1 is 15,000,000 plus 20% times 2 = 36,000,000. Item 2 is 4,000,000 plus 25% less 10% =
  // 4,500,000. Item 3 is 8,500,000 plus 20% times 2 = 20,400,000, and 1,200,000 less 10% =
  // 1,080,000. Together that is 61,980,000, with no whole-quotation discount and nothing added for
  // tax.
  EXPECT_EQ(body["customer"]["GrandTotal"], 61980000);
  EXPECT_EQ(body["internal"]["GrandTotal"], 61980000);
  EXPECT_EQ(body["customer"]["Items"].size(), 3u);

  json unknownClient = workedExample();
  // 42 lies within the 0 to 255 that decoding allows, so the refusal comes from looking up the
  // client and not from the field check.
  unknownClient["CustomerID"] = 42;
  auto [refused, error] = call("POST", "/v1/quotations/prepare", unknownClient.dump(), staff);
  EXPECT_EQ(refused, 422);
  EXPECT_EQ(error["error"], "invalid customer ID: 42");
  EXPECT_EQ(call("POST", "/v1/quotations/prepare", workedExample().dump()).first, 401);
}

TEST_F(DevserverHttp, SeededArchiveListsNewestFirstAndShowPicksTheRevision) {
  std::string staff = login("staff@example.test");
  auto [status, list] = call("GET", "/v1/quotations", "", staff);
  ASSERT_EQ(status, 200) << list;
  ASSERT_EQ(list["quotations"].size(), 3u);
  json newest = list["quotations"][0];
  // The seed files three quotations with ids from 1 to 3, so the last one leads the list and the
  // oldest, with two revisions, is at index 2.
  EXPECT_EQ(newest["id"], 3);
  for (const char* key : {"id", "quoteNumber", "customerName", "subject", "displayGrand",
                          "grandTotal", "revision", "createdAt"}) {
    EXPECT_TRUE(newest.contains(key)) << key;
  }
  json nurseCall = list["quotations"][2];
  EXPECT_EQ(nurseCall["customerName"], "PT Sinar Medika Utama");
  EXPECT_EQ(nurseCall["revision"], 2);

  // Without a query the latest revision is shown. A number outside the existing 1 and 2 is 404,
  // while text that isn't a number is 422. The revision of a refused row is a filler and isn't
  // compared.
  struct Case {
    std::string query;
    int status;
    int revision;
  } cases[] = {{"", 200, 2},
               {"?revision=1", 200, 1},
               {"?revision=2", 200, 2},
               {"?revision=0", 404, 0},
               {"?revision=3", 404, 0},
               {"?revision=x", 422, 0}};
  for (const Case& c : cases) {
    auto [s, detail] = call("GET", "/v1/quotations/1" + c.query, "", staff);
    EXPECT_EQ(s, c.status) << c.query << " " << detail;
    if (s == 200) {
      EXPECT_EQ(detail["revision"], c.revision) << c.query;
    }
  }
  auto [s1, rev1] = call("GET", "/v1/quotations/1?revision=1", "", staff);
  auto [s2, rev2] = call("GET", "/v1/quotations/1?revision=2", "", staff);
  // Revision 2 took a whole-quotation discount; revision 1 keeps its own figures.
  EXPECT_LT(rev2["grandTotal"].get<uint64_t>(), rev1["grandTotal"].get<uint64_t>());
  // The stored page must contain the short ID of its own revision, since that is the code a reader
  // looks up on the portal.
  EXPECT_NE(rev1["htmlSnapshot"].get<std::string>().find(rev1["shortId"].get<std::string>()),
            std::string::npos);
  EXPECT_EQ(rev1["input"]["DiscountPercent"], 0);
  EXPECT_EQ(rev2["input"]["DiscountPercent"], 5);

  // In this notation a braced list becomes an object only if its elements are pairs that start
  // with a string, so {1, 2} is an array.
  EXPECT_EQ(call("GET", "/v1/quotations/1/revisions", "", staff),
            (std::pair{200, json{{"id", 1}, {"revisions", {1, 2}}}}));
  EXPECT_EQ(call("GET", "/v1/quotations/99", "", staff).first, 404);
}

TEST_F(DevserverHttp, ExportAllocatesThePeekedNumberAndAReissueAddsARevision) {
  std::string staff = login("staff@example.test");
  auto [s0, peek] = call("GET", "/v1/quotations/next-sequence?customerId=2", "", staff);
  ASSERT_EQ(s0, 200) << peek;
  std::string number = peek["number"];
  // The year between the client code and the count isn't checked, because it comes from the real
  // clock.
  EXPECT_EQ(number.substr(0, 5), "Q-02-");
  EXPECT_EQ(number.substr(number.size() - 5), "-0002");  // the seed filed -0001

  json request = {{"input", workedExample()}};
  auto [s1, filed] = call("POST", "/v1/quotations/export", request.dump(), staff);
  // Filing hands out the number that was peeked, and the id follows the three seeded quotations. A
  // UUID in text form has 36 characters: 32 hex digits and 4 hyphens.
  ASSERT_EQ(s1, 201) << filed;
  EXPECT_EQ(filed["quoteNumber"], number);
  EXPECT_EQ(filed["revision"], 1);
  EXPECT_EQ(filed["grandTotal"], 61980000);
  EXPECT_EQ(filed["id"], 4);
  EXPECT_EQ(filed["shortId"].get<std::string>().size(), 10u);
  EXPECT_EQ(filed["uuid"].get<std::string>().size(), 36u);
  EXPECT_NE(call("GET", "/v1/quotations/next-sequence?customerId=2", "", staff).second["number"],
            number);

  // A reissue names the quotation and the revision it was made from. The first such export starts
  // from 1, the latest, and becomes revision 2. The same request is then out of date.
  request["quoteNumber"] = number;
  request["revision"] = 1;
  auto [s2, again] = call("POST", "/v1/quotations/export", request.dump(), staff);
  ASSERT_EQ(s2, 201) << again;
  EXPECT_EQ(again["id"], 4);
  EXPECT_EQ(again["revision"], 2);
  // Made from revision 1 again, it would undo what revision 2 changed: refused, nothing filed.
  auto [stale, refused] = call("POST", "/v1/quotations/export", request.dump(), staff);
  EXPECT_EQ(stale, 409) << refused;

  auto [s3, detail] = call("GET", "/v1/quotations/4", "", staff);
  EXPECT_EQ(detail["revisions"], json({1, 2}));
  EXPECT_EQ(detail["createdBy"], "staff@example.test");

  // A missing code, one outside 1 to 99 and one that isn't a number are 422. Code 3 is well formed
  // but belongs to no client, so it is 404.
  for (std::string query : {"", "?customerId=0", "?customerId=100", "?customerId=x"}) {
    EXPECT_EQ(call("GET", "/v1/quotations/next-sequence" + query, "", staff).first, 422) << query;
  }
  EXPECT_EQ(call("GET", "/v1/quotations/next-sequence?customerId=3", "", staff).first, 404);
}

TEST_F(DevserverHttp, ExportUsesUpTheDraftItNamesAndRefusesAnUnknownOne) {
  std::string staff = login("staff@example.test");
  // Sent with id 0, the draft is saved as a new one and the answer carries its real id. The empty
  // customerName is filled in from the client with code 2.
  json draft = {{"id", 0},
                {"label", "Ward 3"},
                {"subject", "S"},
                {"customerId", 2},
                {"customerName", ""},
                {"itemCount", 3},
                {"payload", {{"customerCode", 2}}}};
  auto [s0, saved] = call("POST", "/v1/drafts", draft.dump(), staff);
  ASSERT_EQ(s0, 200) << saved;
  int64_t draftId = saved["id"];
  EXPECT_EQ(call("GET", "/v1/drafts", "", staff).second["drafts"][0]["customerName"],
            "PT Sinar Medika Utama");
  // Another account cannot see it.
  std::string admin = login("admin@example.test");
  EXPECT_EQ(call("GET", fmt::format("/v1/drafts/{}", draftId), "", admin).first, 404);

  // The export names a draft that doesn't exist and must fail as a whole: the archive still holds
  // the three seeded quotations, so the draft is checked before anything stays filed.
  json request = {{"input", workedExample()}, {"draftId", draftId + 1}};
  EXPECT_EQ(call("POST", "/v1/quotations/export", request.dump(), staff).first, 404);
  EXPECT_EQ(call("GET", "/v1/quotations", "", staff).second["quotations"].size(), 3u);

  // The draft disappears only with an export that succeeds, so this attempt comes after the
  // refused one.
  request["draftId"] = draftId;
  EXPECT_EQ(call("POST", "/v1/quotations/export", request.dump(), staff).first, 201);
  EXPECT_EQ(call("GET", fmt::format("/v1/drafts/{}", draftId), "", staff).first, 404);
}

TEST_F(DevserverHttp, AttachedDocumentMustBeBase64OfAPdf) {
  std::string staff = login("staff@example.test");
  std::string pdf = "%PDF-1.4\n% test\n%%EOF\n";
  // The refused rows try text that isn't base64, base64 of something other than a PDF, a path
  // without a document, a revision that doesn't exist and an unknown quotation. The accepted row
  // is last, so the details read afterwards come from it.
  struct Case {
    std::string path;
    json body;
    int status;
  } cases[] = {
      {"/v1/quotations/3/revisions/1/document", {{"pdfBase64", "not base64!"}}, 422},
      {"/v1/quotations/3/revisions/1/document",
       {{"pdfBase64", base64Std(std::string("GIF89a"))}},
       422},
      {"/v1/quotations/3/revisions/1/document", {{"pdfPath", "/tmp/x.pdf"}}, 422},
      {"/v1/quotations/3/revisions/2/document", {{"pdfBase64", base64Std(pdf)}}, 404},
      {"/v1/quotations/99/revisions/1/document", {{"pdfBase64", base64Std(pdf)}}, 404},
      {"/v1/quotations/3/revisions/1/document",
       {{"pdfBase64", base64Std(pdf)}, {"pdfPath", "/home/budi/Q.pdf"}},
       200},
  };
  for (const Case& c : cases) {
    auto [status, body] = call("PUT", c.path, c.body.dump(), staff);
    EXPECT_EQ(status, c.status) << c.path << " " << c.body << " " << body;
    if (status == 200) {
      EXPECT_EQ(body, json({{"hasPdf", true}}));
    }
  }
  auto [s, detail] = call("GET", "/v1/quotations/3", "", staff);
  EXPECT_EQ(detail["hasPdf"], true);
  // The size counts the decoded document: 22 bytes here, not the 32 characters of its base64 text.
  EXPECT_EQ(detail["pdfBytes"], pdf.size());
  EXPECT_EQ(detail["pdfPath"], "/home/budi/Q.pdf");
}

TEST_F(DevserverHttp, OnlyAnAdminDeletesAndAClientWithQuotationsStays) {
  std::string staff = login("staff@example.test");
  std::string admin = login("admin@example.test");
  auto [s0, clients] = call("GET", "/v1/clients", "", staff);
  ASSERT_EQ(s0, 200);
  json medika;
  // Finds the client by its code, so the test doesn't depend on the order of the list or on the
  // id.
  for (const json& c : clients["clients"]) {
    if (c["code"] == 2) medika = c;
  }
  // Counts quotations and not revisions: this client's one seeded quotation has two revisions.
  ASSERT_EQ(medika["quotationCount"], 1) << clients;
  std::string clientPath = fmt::format("/v1/admin/clients/{}", medika["id"].get<int64_t>());

  // The client can't go while it has a quotation. Staff may not delete that quotation, the admin
  // may, and only then does deleting the client succeed. The steps have to stay in this order.
  EXPECT_EQ(call("DELETE", clientPath, "", admin).first, 409);
  EXPECT_EQ(call("DELETE", "/v1/quotations/1", "", staff).first, 403);
  EXPECT_EQ(call("DELETE", "/v1/quotations/1", "", admin).first, 204);
  EXPECT_EQ(call("DELETE", "/v1/quotations/1", "", admin).first, 404);
  EXPECT_EQ(call("GET", "/v1/quotations/1", "", staff).first, 404);
  EXPECT_EQ(call("DELETE", clientPath, "", staff).first, 403);
  EXPECT_EQ(call("DELETE", clientPath, "", admin).first, 204);

  // Its code is free again, and the new client starts with no quotations.
  auto [s1, added] = call("POST", "/v1/admin/clients",
                          R"({"code":2,"name":"PT Baru","address":"Jl. Baru 2, Medan"})", admin);
  ASSERT_EQ(s1, 201) << added;
  // With no quotations the count is left out of the answer instead of being sent as 0.
  EXPECT_FALSE(added.contains("quotationCount"));
}

TEST_F(DevserverHttp, CompanyRecordAndLogoRoundTrip) {
  std::string staff = login("staff@example.test");
  std::string admin = login("admin@example.test");
  auto [s0, profile] = call("GET", "/v1/company", "", staff);
  ASSERT_EQ(s0, 200);
  EXPECT_EQ(profile["Currency"], "IDR");
  EXPECT_EQ(profile["HasLogo"], true);
  auto [s1, units] = call("GET", "/v1/company/units", "", staff);
  // Both list sizes are fixed here and just below, so adding or removing a unit or a label means
  // changing the number as well.
  EXPECT_EQ(units["units"].size(), 14u);
  auto [s2, labels] = call("GET", "/v1/company/labels", "", staff);
  EXPECT_EQ(labels["labels"].size(), 28u);

  // Staff may read the logo on this admin path. Only replacing or deleting it needs an admin.
  auto [s3, logo] = call("GET", "/v1/admin/company/logo", "", staff);
  ASSERT_EQ(s3, 200);
  auto png = base64StdDecode(logo["logoBase64"].get<std::string>());
  ASSERT_TRUE(png);
  // The first four bytes of the PNG signature. The hex escape ends by itself after 89, because P
  // isn't a hex digit.
  EXPECT_EQ(std::string(png->begin(), png->begin() + 4), "\x89PNG");
  EXPECT_EQ(logo["logoMime"], "image/png");

  json svg = {{"logoBase64", base64Std(std::string("<svg/>"))}, {"logoMime", "image/svg+xml"}};
  EXPECT_EQ(call("PUT", "/v1/admin/company/logo", svg.dump(), staff).first, 403);
  EXPECT_EQ(call("PUT", "/v1/admin/company/logo", svg.dump(), admin).first, 200);
  EXPECT_EQ(call("GET", "/v1/admin/company/logo", "", staff).second["logoMime"], "image/svg+xml");
  // The picture data stays the same and only the declared type changes, so the 422 is due to the
  // type.
  svg["logoMime"] = "image/gif";
  EXPECT_EQ(call("PUT", "/v1/admin/company/logo", svg.dump(), admin).first, 422);
  EXPECT_EQ(call("DELETE", "/v1/admin/company/logo", "", admin).first, 204);
  // A removed logo reads as an empty string in a normal answer, not as a 404, and the company
  // record turns HasLogo to false.
  EXPECT_EQ(call("GET", "/v1/admin/company/logo", "", staff).second["logoBase64"], "");
  EXPECT_EQ(call("GET", "/v1/company", "", staff).second["HasLogo"], false);

  EXPECT_EQ(call("PUT", "/v1/admin/company", R"({"ThemeQDeep":"#112233"})", staff).first, 403);
  auto [s4, updated] = call("PUT", "/v1/admin/company", R"({"ThemeQDeep":"#112233"})", admin);
  ASSERT_EQ(s4, 200) << updated;
  EXPECT_EQ(updated["ThemeQDeep"], "#112233");
  EXPECT_EQ(call("GET", "/v1/admin/company", "", staff).second["ThemeQDeep"], "#112233");
}

TEST_F(DevserverHttp, PortalGivesOneVerdictForTheCodeAndThePrintedFigures) {
  std::string staff = login("staff@example.test");
  json first = call("GET", "/v1/quotations/1?revision=1", "", staff).second;
  json latest = call("GET", "/v1/quotations/1", "", staff).second;
  std::string latestId = latest["shortId"];
  // The amount as it stands on paper, with the currency sign and separators, which the portal must
  // be able to compare with the stored total.
  std::string printedTotal = "Rp " + latest["displayGrand"].get<std::string>();

  // The code alone is enough, and number and amount are checked only when sent. Spaces around the
  // code are ignored. A code from a replaced revision is reported as superseded and not as
  // unknown. NoSuchCode1 has 11 characters, so it can't equal a real code of 10.
  struct Case {
    httplib::Params form;
    std::string verdict;
  } cases[] = {
      {{{"id", latestId}}, "valid"},
      {{{"id", " " + latestId + " "}, {"number", latest["quoteNumber"]}, {"amount", printedTotal}},
       "valid"},
      {{{"id", latestId}, {"number", "Q-02-2026-0009"}}, "mismatch"},
      {{{"id", latestId}, {"amount", "1"}}, "mismatch"},
      {{{"id", first["shortId"]}}, "superseded"},
      {{{"id", "NoSuchCode1"}}, "notfound"},
  };
  for (const Case& c : cases) {
    // Posts a form directly and without a token, since the portal is public and answers with a
    // page and not with JSON. The status is 200 even when the code isn't found.
    auto r = client_->Post("/verify", c.form);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Comparing the whole list requires exactly one verdict on the page, so a page that shows two
    // would fail.
    EXPECT_EQ(api::verdictMarkers(r->body), std::vector<std::string>{c.verdict})
        << c.form.begin()->second;
  }

  auto page = client_->Get("/v/" + first["shortId"].get<std::string>());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find(first["quoteNumber"].get<std::string>()), std::string::npos);
  EXPECT_EQ(api::verdictMarkers(page->body), std::vector<std::string>{"superseded"});
  // Opened as a link, an unknown code is a 404, unlike the form above, which reports it inside a
  // normal page.
  auto unknown = client_->Get("/v/NoSuchCode1");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

}  // namespace
}  // namespace nolt::devserver
