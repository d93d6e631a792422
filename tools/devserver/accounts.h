// Accounts, sessions, invites and the account requests a user files about themselves.
//
// Thread-safe: every method takes the store's lock, and password hashing runs outside it so one
// slow sign-in does not hold up other requests. Failures are errors with an HttpFailure payload
// (reply.h), ready to be answered as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "util/error.h"

namespace nolt::devserver {

// Shortest password accepted anywhere; the same figure the client checks before redeeming.
inline constexpr size_t kMinPasswordLength = 10;

struct Account {
  int64_t id = 0;
  std::string email;
  std::string displayName;
  std::string role;  // "staff" or "admin"
  bool isActive = true;
  // Set while an invite is outstanding: the account waits for its owner to choose a password.
  bool mustChangePassword = false;
  std::string lastLoginAt;   // formatTime, empty when never
  std::string passwordHash;  // hashPassword record, empty until a password is set
};

// What a user asks an admin to do to their account.
enum class RequestKind { EmailChange, Deletion };

// One row of the request queue. Ids count per kind from 1.
struct AccountRequest {
  int64_t id = 0;
  RequestKind kind = RequestKind::EmailChange;
  int64_t userId = 0;
  std::string status;         // "pending", later "approved" or "rejected"
  std::string proposedEmail;  // e-mail changes only
  std::string requestedAt;
};

struct SignIn {
  std::string token;
  Account account;
};

struct Invite {
  std::string token;
  std::string expiresAt;
};

class Accounts {
 public:
  Accounts(Clock clock, std::chrono::seconds inviteTtl);

  // A new account; `password` empty leaves it waiting for an invite. 422 for a malformed
  // address, an empty name, an unknown role or a short password; 409 when the address is taken.
  [[nodiscard]] Result<Account> add(std::string_view email, std::string_view displayName,
                                    std::string_view role, std::string_view password);

  // A fresh session. 401 for an unknown address or a wrong password (the same text for both),
  // 403 for a disabled account whose password was right.
  [[nodiscard]] Result<SignIn> login(std::string_view email, std::string_view password);

  // The account a session token belongs to; 401 when the token is empty, unknown, ended, or
  // its account is disabled or gone.
  [[nodiscard]] Result<Account> authenticate(std::string_view token) const;

  // Ends one session; an unknown token is ignored.
  void logout(std::string_view token);
  // Ends every session of the account, returning how many there were.
  size_t logoutEverywhere(int64_t userId);

  // A new invite for the account, replacing any earlier one; 404 for an unknown id.
  [[nodiscard]] Result<Invite> issueInvite(int64_t userId);
  // An invite under a token chosen by the caller (for scripted tests); 404 for an unknown id,
  // 422 for an empty token.
  [[nodiscard]] Result<Invite> addInvite(int64_t userId, std::string_view token);

  // Sets the invited account's password and ends its sessions; the invite is used up. 404 for
  // an unknown or used token, 410 for an expired one, 422 for a short password.
  [[nodiscard]] Status redeem(std::string_view token, std::string_view newPassword);

  // 401 for a wrong current password, 422 for a short new one. The account's other sessions
  // end; the one named by `keepToken` stays.
  [[nodiscard]] Status changePassword(int64_t userId, std::string_view current,
                                      std::string_view next, std::string_view keepToken);

  // Enables or disables the account; disabling ends its sessions. 404 for an unknown id.
  [[nodiscard]] Status setActive(int64_t userId, bool active);

  // 422 for a name that is empty after trimming; 404 when the account is gone.
  [[nodiscard]] Result<Account> rename(int64_t userId, std::string_view displayName);

  // Files a pending e-mail change. 422 for a malformed address or the current one; 409 when
  // another account has it or a change is already pending.
  [[nodiscard]] Result<AccountRequest> requestEmailChange(int64_t userId, std::string_view email);
  // Files a pending deletion; 409 when one is already pending.
  [[nodiscard]] Result<AccountRequest> requestDeletion(int64_t userId);

  // The account's own requests of one kind, oldest first.
  std::vector<AccountRequest> requestsOf(int64_t userId, RequestKind kind) const;

  std::optional<Account> find(int64_t userId) const;

  // Every account, by id.
  std::vector<Account> list() const;

  // 422 for a role other than "staff" or "admin", 404 for an unknown id.
  [[nodiscard]] Result<Account> setRole(int64_t userId, std::string_view role);

  // Replaces the address at once and returns the one it replaced. 422 for a malformed address,
  // 409 when another account has it, 404 for an unknown id.
  [[nodiscard]] Result<std::string> setEmail(int64_t userId, std::string_view email);

  // Deletes the account with its sessions, invite and pending requests; 404 for an unknown id.
  [[nodiscard]] Status remove(int64_t userId);

  // One queue row with the account it belongs to, as an admin sees it.
  struct QueuedRequest {
    AccountRequest row;
    std::string email;  // the account's current address; empty when the account is gone
    std::string displayName;
  };
  // The rows of one kind still waiting for a decision, oldest first.
  std::vector<QueuedRequest> pending(RequestKind kind) const;

  // Decides the request of `kind` with that id; rejecting leaves the account alone. Approving
  // an e-mail change moves the account to the proposed address (409 when another account took
  // it meanwhile); approving a deletion deletes the account as remove() does, and the row
  // stays, marked "approved". 404 for an unknown request, 409 for one already decided. The
  // decided row is returned.
  [[nodiscard]] Result<AccountRequest> decide(RequestKind kind, int64_t requestId, bool approve);

 private:
  struct Session {
    int64_t userId = 0;
  };
  struct PendingInvite {
    int64_t userId = 0;
    TimePoint expiresAt;
  };

  Account* findByEmailLocked(std::string_view email);
  void endSessionsLocked(int64_t userId, std::string_view keepDigest);
  Result<Invite> storeInviteLocked(int64_t userId, std::string token);
  void removeLocked(int64_t userId);
  // A new pending row, or 409 `whenPending` when the account already has one of that kind.
  Result<AccountRequest> fileLocked(RequestKind kind, int64_t userId, std::string proposedEmail,
                                    std::string_view whenPending);

  Clock clock_;
  std::chrono::seconds inviteTtl_;
  mutable std::mutex mu_;
  std::map<int64_t, Account> accounts_;
  int64_t nextAccountId_ = 1;
  std::map<std::string, Session> sessions_;       // by sha256Hex of the token
  std::map<std::string, PendingInvite> invites_;  // by sha256Hex of the token
  std::vector<AccountRequest> requests_;          // both kinds, oldest first
  std::map<RequestKind, int64_t> lastRequestId_;
};

// Whether `email` has the shape of an address: one "@" with text on both sides, a dot in the
// domain, no spaces or control characters, at most 254 bytes.
bool plausibleEmail(std::string_view email);

}  // namespace nolt::devserver
