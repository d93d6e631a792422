#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "accounts.h"
#include "crypto.h"
#include "options.h"
#include "reply.h"
#include "routes.h"
#include "state.h"
#include "testing.h"

namespace nolt::devserver {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::string_view kPassword = "correct-horse-1";

int statusOf(const Error& err) {
  const HttpFailure* f = as<HttpFailure>(err);
  return f ? f->status : 0;
}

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

TEST(DevserverPasswordHash, MalformedRecordsMatchNothing) {
  auto good = hashPassword("pw");
  ASSERT_OK(good);
  std::string salt = good->substr(good->find('$', 14) + 1, 32);
  std::string hash = good->substr(good->rfind('$') + 1);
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
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

// Accounts on a clock the test moves by hand.
class DevserverAccounts : public ::testing::Test {
 protected:
  DevserverAccounts() : accounts_([this] { return now_; }, 72h) {}

  void SetUp() override {
    auto staff = accounts_.add("staff@example.test", "Budi Santoso", "staff", kPassword);
    ASSERT_OK(staff);
    staffId_ = staff->id;
    auto newcomer = accounts_.add("new@example.test", "Sari Wulandari", "staff", "");
    ASSERT_OK(newcomer);
    newcomerId_ = newcomer->id;
  }

  std::string signIn(std::string_view email, std::string_view password) {
    auto s = accounts_.login(email, password);
    EXPECT_OK(s);
    return s ? s->token : std::string();
  }

  TimePoint now_ = std::chrono::sys_days{std::chrono::December / 14 / 2026};
  Accounts accounts_;
  int64_t staffId_ = 0;
  int64_t newcomerId_ = 0;
};

TEST_F(DevserverAccounts, SignInIsRefusedAlikeForWrongPasswordAndUnknownAddress) {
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

  EXPECT_EQ(accounts_.logoutEverywhere(staffId_), 2u);
  EXPECT_FALSE(accounts_.authenticate(b));
  EXPECT_FALSE(accounts_.authenticate(c));
  EXPECT_OK(accounts_.authenticate(other));
  EXPECT_EQ(statusOf(accounts_.authenticate("").error()), 401);
}

TEST_F(DevserverAccounts, InviteIsValidUntilItsExpiryAndNotAtIt) {
  auto invite = accounts_.issueInvite(newcomerId_);
  ASSERT_OK(invite);
  EXPECT_EQ(invite->expiresAt, "2026-12-17T00:00:00Z");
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
  EXPECT_FALSE(accounts_.find(newcomerId_)->mustChangePassword);
}

TEST_F(DevserverAccounts, InviteIsUsedOnceAndAReissueReplacesIt) {
  auto old = accounts_.issueInvite(newcomerId_);
  auto current = accounts_.issueInvite(newcomerId_);
  ASSERT_OK(old);
  ASSERT_OK(current);
  EXPECT_EQ(statusOf(accounts_.redeem(old->token, "long-enough-pw").error()), 404);

  // A refused password does not use the invite up.
  auto tooShort = accounts_.redeem(current->token, "123456789");
  ASSERT_FALSE(tooShort);
  EXPECT_EQ(statusOf(tooShort.error()), 422);
  ASSERT_OK(accounts_.redeem(current->token, "1234567890"));
  EXPECT_EQ(statusOf(accounts_.redeem(current->token, "1234567890").error()), 404);
  EXPECT_EQ(statusOf(accounts_.issueInvite(999).error()), 404);
}

TEST_F(DevserverAccounts, RedeemingAResetEndsTheOldPasswordAndSessions) {
  std::string token = signIn("staff@example.test", kPassword);
  auto invite = accounts_.issueInvite(staffId_);
  ASSERT_OK(invite);
  ASSERT_OK(accounts_.redeem(invite->token, "brand-new-password"));
  EXPECT_FALSE(accounts_.authenticate(token));
  EXPECT_FALSE(accounts_.login("staff@example.test", kPassword));
  EXPECT_OK(accounts_.login("staff@example.test", "brand-new-password"));
}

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
  auto rows = accounts_.emailRequestsOf(staffId_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].proposedEmail, "budi@example.test");
  EXPECT_EQ(rows[0].status, "pending");
  EXPECT_TRUE(accounts_.emailRequestsOf(newcomerId_).empty());

  ASSERT_OK(accounts_.requestDeletion(staffId_));
  EXPECT_EQ(statusOf(accounts_.requestDeletion(staffId_).error()), 409);
  EXPECT_EQ(accounts_.deletionRequestsOf(staffId_).size(), 1u);
}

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

TEST(DevserverOptions, PasswordComesFromTheFlagOrTheEnvironmentAndIsRequired) {
  std::string_view none[] = {"--port", "0"};
  EXPECT_FALSE(parseOptions(none, ""));
  auto fromEnv = parseOptions(none, "env-password");
  ASSERT_OK(fromEnv);
  EXPECT_EQ(fromEnv->password, "env-password");
  std::string_view flag[] = {"--password=flag-password", "--invite-ttl", "0s"};
  auto fromFlag = parseOptions(flag, "env-password");
  ASSERT_OK(fromFlag);
  EXPECT_EQ(fromFlag->password, "flag-password");
  EXPECT_EQ(fromFlag->inviteTtl, 0s);
  std::string_view bad[] = {"--port", "70000"};
  EXPECT_FALSE(parseOptions(bad, "pw"));
}

// The whole server in this process on a free loopback port, seeded as the executable seeds it.
class DevserverHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK(seed(state_, Seed{std::string(kPassword), "invite-for-sari"}));
    registerAll(server_, state_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }
  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // Status and decoded body (null for an empty one).
  std::pair<int, json> call(const std::string& method, const std::string& path,
                            const std::string& body = "", const std::string& token = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Result r = method == "GET" ? client_->Get(path, headers)
                        : method == "PATCH"
                            ? client_->Patch(path, headers, body, "application/json")
                            : client_->Post(path, headers, body, "application/json");
    if (!r) return {-1, nullptr};
    return {r->status, r->body.empty() ? json(nullptr) : json::parse(r->body, nullptr, false)};
  }

  // The first line of the answer to `request`, sent as it stands on a fresh connection.
  std::string rawStatusLine(const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buf[512];
      ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n > 0) answer.assign(buf, static_cast<size_t>(n));
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
  }

  std::string login(std::string_view email) {
    auto [status, body] =
        call("POST", "/v1/auth/login", json{{"email", email}, {"password", kPassword}}.dump());
    EXPECT_EQ(status, 200) << body;
    return body.value("token", "");
  }

  State state_{systemClock(), 72h};
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(DevserverHttp, SignInAnswersTheUserAndTheTokenWorksUntilLogout) {
  auto [status, body] = call("POST", "/v1/auth/login",
                             R"({"email":"admin@example.test","password":"correct-horse-1"})");
  ASSERT_EQ(status, 200) << body;
  std::string token = body["token"];
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(body["user"], (json{{"id", 1},
                                {"email", "admin@example.test"},
                                {"displayName", "Dewi Kartika"},
                                {"role", "admin"}}));

  EXPECT_EQ(call("GET", "/v1/auth/me", "", token), (std::pair{200, body["user"]}));
  EXPECT_EQ(call("POST", "/v1/auth/logout", "", token).first, 204);
  auto [after, refusal] = call("GET", "/v1/auth/me", "", token);
  EXPECT_EQ(after, 401);
  EXPECT_EQ(refusal["code"], "unauthorized");
  EXPECT_FALSE(refusal["error"].get<std::string>().empty());
}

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
    EXPECT_EQ(body.value("error", ""), c.error) << c.method << " " << c.path << " " << c.body;
  }
}

TEST_F(DevserverHttp, AdminCreatesAnAccountWhoseInviteSetsItsPassword) {
  std::string admin = login("admin@example.test");
  auto [created, user] = call("POST", "/v1/admin/users",
                              R"({"email":"agus@example.test","displayName":"Agus Salim"})", admin);
  ASSERT_EQ(created, 201) << user;
  EXPECT_EQ(user["role"], "staff");
  EXPECT_EQ(user["mustChangePassword"], true);
  int64_t id = user["id"];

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

}  // namespace
}  // namespace nolt::devserver
