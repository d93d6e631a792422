/*
 * Checks the answers of the sign-in service and the lookup of the session token. Service tests fix
 * a user or an error and read it back, once with a thread replacing it meanwhile. Token tests swap
 * the keyring reader for an in-memory entry and count its calls. The token cache, both hooks and
 * the environment variable are process-wide, so tests must clear or restore them. LoadSessionToken
 * reports a failure, where SessionToken turns it into an empty string.
 */
#include "core/auth.h"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "core/session_token.h"
#include "staff.h"
#include "testing.h"

namespace nolt::core {
namespace {

TEST(StaticService, Answers) {
  Service none;
  ASSERT_FALSE(none.RequireUser().has_value());
  EXPECT_TRUE(is(none.RequireUser().error(), errNotSignedIn));
  EXPECT_EQ(none.RequireUser().error().message(), "not signed in");

  auto neither = NewStaticService(std::nullopt);
  EXPECT_TRUE(is(neither->currentUser().error(), errNotSignedIn));

  const Error refused("account disabled");
  // When both a user and an error are given, the error wins.
  auto failing = NewStaticService(staffUser("a@b.c"), refused);
  ASSERT_FALSE(failing->RequireUser().has_value());
  EXPECT_TRUE(is(failing->RequireUser().error(), refused));

  auto staff = NewStaticService(staffUser("dewi@example.com", 4));
  EXPECT_OK(staff->RequireUser());
  auto user = staff->currentUser();
  ASSERT_OK(user);
  EXPECT_EQ(user->Email, "dewi@example.com");
  EXPECT_EQ(user->ID, 4);
}

// The two addresses differ in length and content, so an answer mixed from both would match
// neither.
TEST(StaticService, ConcurrentReadersSeeWholeAnswers) {
  auto service = NewStaticService(staffUser("a"));
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i)
      service->SetStatic(staffUser(std::string(64, 'b')), {});
  });
  for (int i = 0; i < 200; ++i) {
    auto u = service->currentUser();
    ASSERT_OK(u);
    EXPECT_TRUE(u->Email == "a" || u->Email == std::string(64, 'b'));
  }
  writer.join();
}

// Restores the token cache, the loaders and NOLT_NO_KEYRING after each test.
class SessionTokenTest : public ::testing::Test {
 protected:
  SessionTokenTest() {
    ClearSessionToken();
    const char* v = std::getenv("NOLT_NO_KEYRING");
    if (v) saved_ = v;
    // A value inherited from the developer's shell could otherwise switch the store off for the
    // tests.
    unsetenv("NOLT_NO_KEYRING");
    // The reader captures this, so the destructor must put the old one back before the fixture's
    // fields go.
    oldGet_ = SetKeyringGet([this](std::string_view service,
                                   std::string_view user) -> Result<std::optional<std::string>> {
      ++reads;
      asked = std::string(service) + "/" + std::string(user);
      if (storeError) return failure(Error("store locked"));
      // An empty field means that the store has no entry, which is distinct from a failing store.
      if (stored.empty()) return std::optional<std::string>();
      return std::optional<std::string>(stored);
    });
  }
  ~SessionTokenTest() override {
    ClearSessionToken();
    SetKeyringGet(oldGet_);
    if (saved_) {
      setenv("NOLT_NO_KEYRING", saved_->c_str(), 1);
    } else {
      unsetenv("NOLT_NO_KEYRING");
    }
  }

  std::string stored;
  bool storeError = false;
  int reads = 0;
  std::string asked;

 private:
  std::optional<std::string> saved_;
  KeyringGet oldGet_;
};

TEST_F(SessionTokenTest, ReadsTheStoreOnceAndCaches) {
  stored = "tok-1";
  EXPECT_EQ(SessionToken(), "tok-1");
  EXPECT_EQ(asked, "nolt-app/session");
  // Changing the entry shows that the second answer comes from the cache.
  stored = "tok-2";
  EXPECT_EQ(SessionToken(), "tok-1");
  EXPECT_EQ(reads, 1);
}

TEST_F(SessionTokenTest, MissingEntryAndFailures) {
  auto missing = LoadSessionToken();
  ASSERT_OK(missing);
  EXPECT_EQ(*missing, "");
  EXPECT_EQ(SessionToken(), "");

  storeError = true;
  auto failed = LoadSessionToken();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "load session token: store locked");
  EXPECT_EQ(SessionToken(), "");  // the failure is not a token

  // Neither an empty answer nor a failure is cached: the store is asked again.
  storeError = false;
  stored = "late";
  EXPECT_EQ(SessionToken(), "late");
}

TEST_F(SessionTokenTest, NoKeyringSwitch) {
  stored = "tok";
  setenv("NOLT_NO_KEYRING", "true", 1);
  EXPECT_EQ(SessionToken(), "tok");  // only "1" disables the store

  ClearSessionToken();
  setenv("NOLT_NO_KEYRING", "1", 1);
  EXPECT_EQ(SessionToken(), "");
  // The one read belongs to the "true" lookup; with "1" the store was not asked.
  EXPECT_EQ(reads, 1);

  // A token cached before the switch is still served.
  unsetenv("NOLT_NO_KEYRING");
  EXPECT_EQ(SessionToken(), "tok");
  setenv("NOLT_NO_KEYRING", "1", 1);
  EXPECT_EQ(SessionToken(), "tok");
}

TEST_F(SessionTokenTest, ReplaceableLoader) {
  auto old = SetKeyringLoad([]() -> Result<std::string> { return std::string("from-loader"); });
  EXPECT_EQ(SessionToken(), "from-loader");
  EXPECT_EQ(reads, 0);
  // The fixture restores the reader but not the loader, so the test returns the loader itself.
  SetKeyringLoad(old);
}

// Runs without the fixture, so the reader already in place answers.
TEST(CredentialStore, AbsentOnThisPlatformReadsAsNoEntry) {
  ClearSessionToken();
  auto token = LoadSessionToken();
  ASSERT_OK(token);
  EXPECT_EQ(*token, "");
}

}  // namespace
}  // namespace nolt::core
