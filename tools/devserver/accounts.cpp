/*
 * Keeps accounts, sessions, invites and change requests in containers guarded by one mutex, mu_.
 * Methods ending in Locked expect the caller to hold it. Passwords are hashed and verified without
 * the lock, so login, redeem and changePassword copy what they need, release it, do the slow work,
 * then lock again and recheck before writing. Sessions and invites are stored under the SHA-256
 * digest of their token, so a raw token is found again only by hashing what the client sends.
 * Results are copies, so callers hold nothing that points into the shared state.
 */
#include "accounts.h"

#include <algorithm>
#include <utility>

#include "crypto.h"
#include "reply.h"

namespace nolt::devserver {

namespace {

constexpr std::string_view kInvalidCredentials = "invalid email or password";

// Returns a view into the argument, so the text behind it must outlive the result.
std::string_view trim(std::string_view s) {
  size_t start = s.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(start, end - start + 1);
}

bool sameEmail(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

Error tooShort() {
  return httpError(422, "invalid_input",
                   fmt::format("the password must be at least {} characters", kMinPasswordLength));
}

Error unknownAccount(int64_t userId) {
  return httpError(404, "not_found", fmt::format("no user with id {}", userId));
}

}  // namespace

bool plausibleEmail(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  for (char c : email) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  size_t at = email.find('@');
  if (at == 0 || at == std::string_view::npos ||
      email.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  std::string_view domain = email.substr(at + 1);
  size_t dot = domain.find('.');
  // The dot test comes first because it also proves the domain is not empty, which back()
  // requires.
  return dot != std::string_view::npos && dot != 0 && domain.back() != '.';
}

Accounts::Accounts(Clock clock, std::chrono::seconds inviteTtl)
    : clock_(std::move(clock)), inviteTtl_(inviteTtl) {}

// A linear scan, since accounts are keyed by id. The pointer leads into accounts_, so use it only
// while mu_ is held.
Account* Accounts::findByEmailLocked(std::string_view email) {
  for (auto& [id, account] : accounts_) {
    if (sameEmail(account.email, email)) return &account;
  }
  return nullptr;
}

// Drops the user's sessions except the one stored under keepDigest. An empty keepDigest equals no
// stored digest, so it ends them all.
void Accounts::endSessionsLocked(int64_t userId, std::string_view keepDigest) {
  std::erase_if(sessions_, [&](const auto& entry) {
    return entry.second.userId == userId && entry.first != keepDigest;
  });
}

// Creates an active account. Without a password the hash stays empty and mustChangePassword is
// set; such an account cannot log in until an invite is redeemed.
Result<Account> Accounts::add(std::string_view email, std::string_view displayName,
                              std::string_view role, std::string_view password) {
  email = trim(email);
  displayName = trim(displayName);
  if (!plausibleEmail(email)) {
    return failure(httpError(422, "invalid_input", "email must be an e-mail address"));
  }
  if (displayName.empty()) {
    return failure(httpError(422, "invalid_input", "displayName must not be empty"));
  }
  if (role != "staff" && role != "admin") {
    return failure(httpError(422, "invalid_input", "role must be staff or admin"));
  }
  std::string hash;
  if (!password.empty()) {
    // The length is counted in bytes, so a non-ASCII character counts more than once.
    if (password.size() < kMinPasswordLength) return failure(tooShort());
    auto made = hashPassword(password);
    if (!made) return failure(made.error());
    hash = std::move(*made);
  }
  // Taken after hashing, to keep the slow step out of the lock. The duplicate check and the insert
  // share this one hold, so two requests cannot both add the same email.
  std::lock_guard lock(mu_);
  if (findByEmailLocked(email)) {
    return failure(httpError(409, "conflict", "an account with that email already exists"));
  }
  Account account{.id = nextAccountId_++,
                  .email = std::string(email),
                  .displayName = std::string(displayName),
                  .role = std::string(role),
                  .isActive = true,
                  .mustChangePassword = hash.empty(),
                  .lastLoginAt = {},
                  .passwordHash = std::move(hash)};
  accounts_[account.id] = account;
  return account;
}

Result<SignIn> Accounts::login(std::string_view email, std::string_view password) {
  // A copy, because a pointer into accounts_ could not be used once the lock is released.
  std::optional<Account> found;
  {
    std::lock_guard lock(mu_);
    if (Account* a = findByEmailLocked(trim(email))) found = *a;
  }
  // An unknown email and an account without a password get the same reply as a wrong password, so
  // the answer does not tell which emails exist.
  if (!found || found->passwordHash.empty()) {
    spendVerification(password);
    return failure(httpError(401, "invalid_credentials", std::string(kInvalidCredentials)));
  }
  if (!verifyPassword(password, found->passwordHash)) {
    return failure(httpError(401, "invalid_credentials", std::string(kInvalidCredentials)));
  }
  // Checked after the password, so only someone who knows it learns that the account is disabled.
  if (!found->isActive) {
    return failure(httpError(403, "account_disabled", "this account is disabled"));
  }
  auto token = randomToken();
  if (!token) return failure(token.error());

  std::lock_guard lock(mu_);
  // The account may have changed while the password was checked without the lock.
  auto it = accounts_.find(found->id);
  // A different hash means the password just verified is no longer the current one, so no session
  // may start from it.
  if (it == accounts_.end() || it->second.passwordHash != found->passwordHash) {
    return failure(httpError(401, "invalid_credentials", std::string(kInvalidCredentials)));
  }
  if (!it->second.isActive) {
    return failure(httpError(403, "account_disabled", "this account is disabled"));
  }
  it->second.lastLoginAt = formatTime(clock_());
  // Only the digest is kept; the token itself leaves in the SignIn below.
  sessions_[sha256Hex(*token)] = Session{it->second.id};
  return SignIn{std::move(*token), it->second};
}

// Turns a bearer token into the current account. The account is read afresh on each call, so a new
// role or name takes effect without another sign-in.
Result<Account> Accounts::authenticate(std::string_view token) const {
  if (token.empty()) {
    return failure(httpError(401, "unauthorized", "sign in first; no bearer token was sent"));
  }
  std::lock_guard lock(mu_);
  auto session = sessions_.find(sha256Hex(token));
  if (session == sessions_.end()) {
    return failure(httpError(401, "unauthorized", "the session has ended; sign in again"));
  }
  auto account = accounts_.find(session->second.userId);
  if (account == accounts_.end() || !account->second.isActive) {
    return failure(httpError(401, "unauthorized", "the session has ended; sign in again"));
  }
  return account->second;
}

// An unknown or already ended token erases nothing and is not an error.
void Accounts::logout(std::string_view token) {
  std::lock_guard lock(mu_);
  sessions_.erase(sha256Hex(token));
}

size_t Accounts::logoutEverywhere(int64_t userId) {
  std::lock_guard lock(mu_);
  // Both sizes are read under one hold of the lock, so the difference counts just this user's
  // ended sessions.
  size_t before = sessions_.size();
  endSessionsLocked(userId, {});
  return before - sessions_.size();
}

// Common end of issueInvite and addInvite. The account is looked up first, so an unknown user
// changes nothing.
Result<Invite> Accounts::storeInviteLocked(int64_t userId, std::string token) {
  auto account = accounts_.find(userId);
  if (account == accounts_.end()) return failure(unknownAccount(userId));
  // A user has at most one open invite: a new one makes the earlier token useless.
  std::erase_if(invites_, [&](const auto& entry) { return entry.second.userId == userId; });
  TimePoint expiresAt = clock_() + inviteTtl_;
  invites_[sha256Hex(token)] = PendingInvite{userId, expiresAt};
  // Cleared again by redeem, once a new password is set.
  account->second.mustChangePassword = true;
  return Invite{std::move(token), formatTime(expiresAt)};
}

Result<Invite> Accounts::issueInvite(int64_t userId) {
  auto token = randomToken();
  if (!token) return failure(token.error());
  std::lock_guard lock(mu_);
  return storeInviteLocked(userId, std::move(*token));
}

// Stores a token chosen by the caller instead of a random one; it expires and replaces earlier
// invites in the same way.
Result<Invite> Accounts::addInvite(int64_t userId, std::string_view token) {
  if (token.empty()) return failure(httpError(422, "invalid_input", "the invite token is empty"));
  std::lock_guard lock(mu_);
  return storeInviteLocked(userId, std::string(token));
}

// Sets a password in exchange for an invite. The token is looked up before hashing, to refuse bad
// ones early, and again afterwards, when it is used up.
Status Accounts::redeem(std::string_view token, std::string_view newPassword) {
  std::string digest = sha256Hex(token);
  {
    std::lock_guard lock(mu_);
    auto invite = invites_.find(digest);
    if (token.empty() || invite == invites_.end()) {
      return failure(httpError(404, "invite_not_found", "the invite token is unknown or used"));
    }
    // The expiry moment itself already counts as expired. The entry is erased, so a second try
    // gets 404 instead of 410.
    if (clock_() >= invite->second.expiresAt) {
      invites_.erase(invite);
      return failure(
          httpError(410, "invite_expired", "the invite has expired; ask an admin for a new one"));
    }
  }
  // A password that is too short leaves the invite in place, so the user can try again with the
  // same token.
  if (newPassword.size() < kMinPasswordLength) return failure(tooShort());
  auto hash = hashPassword(newPassword);
  if (!hash) return failure(hash.error());

  std::lock_guard lock(mu_);
  // Another request may have used the invite while the password was hashed.
  auto invite = invites_.find(digest);
  if (invite == invites_.end()) {
    return failure(httpError(404, "invite_not_found", "the invite token is unknown or used"));
  }
  int64_t userId = invite->second.userId;
  // The user id was copied out first, because erasing makes the iterator invalid. Erasing under
  // this lock lets just one of two racing requests succeed.
  invites_.erase(invite);
  auto account = accounts_.find(userId);
  if (account == accounts_.end()) return failure(unknownAccount(userId));
  account->second.passwordHash = std::move(*hash);
  account->second.mustChangePassword = false;
  // Sessions opened under the former password must not outlive it.
  endSessionsLocked(userId, {});
  return {};
}

// Needs the current password even from a signed-in user. The session of keepToken survives; the
// user's other sessions end.
Status Accounts::changePassword(int64_t userId, std::string_view current, std::string_view next,
                                std::string_view keepToken) {
  std::string oldHash;
  {
    std::lock_guard lock(mu_);
    auto account = accounts_.find(userId);
    if (account == accounts_.end()) return failure(unknownAccount(userId));
    oldHash = account->second.passwordHash;
  }
  // An account without a password gets the same answer as a wrong one; its first password comes
  // through redeem.
  if (oldHash.empty() || !verifyPassword(current, oldHash)) {
    return failure(httpError(401, "invalid_credentials", "the current password is wrong"));
  }
  if (next.size() < kMinPasswordLength) return failure(tooShort());
  auto hash = hashPassword(next);
  if (!hash) return failure(hash.error());

  std::lock_guard lock(mu_);
  auto account = accounts_.find(userId);
  if (account == accounts_.end()) return failure(unknownAccount(userId));
  // Compares with the hash that was verified, so of two simultaneous changes the later one gets
  // 409 instead of silently overwriting the first.
  if (account->second.passwordHash != oldHash) {
    return failure(httpError(409, "conflict", "the password was changed meanwhile; try again"));
  }
  account->second.passwordHash = std::move(*hash);
  endSessionsLocked(userId, sha256Hex(keepToken));
  return {};
}

// Disabling ends the sessions at once, and enabling does not bring them back. The user has to log
// in again.
Status Accounts::setActive(int64_t userId, bool active) {
  std::lock_guard lock(mu_);
  auto account = accounts_.find(userId);
  if (account == accounts_.end()) return failure(unknownAccount(userId));
  account->second.isActive = active;
  if (!active) endSessionsLocked(userId, {});
  return {};
}

Result<Account> Accounts::rename(int64_t userId, std::string_view displayName) {
  displayName = trim(displayName);
  if (displayName.empty()) {
    return failure(httpError(422, "invalid_input", "displayName must not be empty"));
  }
  std::lock_guard lock(mu_);
  auto account = accounts_.find(userId);
  if (account == accounts_.end()) return failure(unknownAccount(userId));
  account->second.displayName = std::string(displayName);
  return account->second;
}

// Files a request and leaves the account's email as it is; the address changes when decide
// approves it.
Result<AccountRequest> Accounts::requestEmailChange(int64_t userId, std::string_view email) {
  email = trim(email);
  if (!plausibleEmail(email)) {
    return failure(httpError(422, "invalid_input", "email must be an e-mail address"));
  }
  std::lock_guard lock(mu_);
  auto account = accounts_.find(userId);
  if (account == accounts_.end()) return failure(unknownAccount(userId));
  // Case is ignored, so a request that changes only the case is refused here, while setEmail
  // accepts it.
  if (sameEmail(account->second.email, email)) {
    return failure(httpError(422, "invalid_input", "that is already your email address"));
  }
  if (Account* other = findByEmailLocked(email); other && other->id != userId) {
    return failure(httpError(409, "conflict", "another account already uses that email"));
  }
  return fileLocked(RequestKind::EmailChange, userId, std::string(email),
                    "an email change request is already pending");
}

Result<AccountRequest> Accounts::requestDeletion(int64_t userId) {
  std::lock_guard lock(mu_);
  if (!accounts_.contains(userId)) return failure(unknownAccount(userId));
  return fileLocked(RequestKind::Deletion, userId, {}, "a deletion request is already pending");
}

// Allows one pending request per user and kind. Rows already decided do not block a new one.
Result<AccountRequest> Accounts::fileLocked(RequestKind kind, int64_t userId,
                                            std::string proposedEmail,
                                            std::string_view whenPending) {
  for (const AccountRequest& r : requests_) {
    if (r.kind == kind && r.userId == userId && r.status == "pending") {
      return failure(httpError(409, "conflict", std::string(whenPending)));
    }
  }
  // Ids are counted per kind, so an email change and a deletion can share an id. Lookups must
  // match on both.
  AccountRequest row{.id = ++lastRequestId_[kind],
                     .kind = kind,
                     .userId = userId,
                     .status = "pending",
                     .proposedEmail = std::move(proposedEmail),
                     .requestedAt = formatTime(clock_())};
  requests_.push_back(row);
  return row;
}

std::vector<AccountRequest> Accounts::requestsOf(int64_t userId, RequestKind kind) const {
  std::lock_guard lock(mu_);
  std::vector<AccountRequest> rows;
  std::ranges::copy_if(requests_, std::back_inserter(rows), [&](const AccountRequest& r) {
    return r.kind == kind && r.userId == userId;
  });
  return rows;
}

std::optional<Account> Accounts::find(int64_t userId) const {
  std::lock_guard lock(mu_);
  auto it = accounts_.find(userId);
  if (it == accounts_.end()) return std::nullopt;
  return it->second;
}

std::vector<Account> Accounts::list() const {
  std::lock_guard lock(mu_);
  std::vector<Account> out;
  for (const auto& [id, account] : accounts_)
    out.push_back(account);
  return out;
}

Result<Account> Accounts::setRole(int64_t userId, std::string_view role) {
  if (role != "staff" && role != "admin") {
    return failure(httpError(422, "invalid_input", "role must be staff or admin"));
  }
  std::lock_guard lock(mu_);
  auto account = accounts_.find(userId);
  if (account == accounts_.end()) return failure(unknownAccount(userId));
  account->second.role = std::string(role);
  return account->second;
}

// Changes the address directly, without a request, and returns the previous one.
Result<std::string> Accounts::setEmail(int64_t userId, std::string_view email) {
  email = trim(email);
  if (!plausibleEmail(email)) {
    return failure(httpError(422, "invalid_input", "email must be an e-mail address"));
  }
  std::lock_guard lock(mu_);
  auto account = accounts_.find(userId);
  if (account == accounts_.end()) return failure(unknownAccount(userId));
  if (Account* other = findByEmailLocked(email); other && other->id != userId) {
    return failure(httpError(409, "conflict", "another account already uses that email"));
  }
  std::string previous = std::exchange(account->second.email, std::string(email));
  return previous;
}

// Clears sessions and invites along with the account, so no token still leads to the missing id.
// Decided requests stay as a record.
void Accounts::removeLocked(int64_t userId) {
  accounts_.erase(userId);
  endSessionsLocked(userId, {});
  std::erase_if(invites_, [&](const auto& entry) { return entry.second.userId == userId; });
  // Nothing is left to decide for an account that is gone.
  auto pendingOf = [&](const AccountRequest& r) {
    return r.userId == userId && r.status == "pending";
  };
  std::erase_if(requests_, pendingOf);
}

Status Accounts::remove(int64_t userId) {
  std::lock_guard lock(mu_);
  if (!accounts_.contains(userId)) return failure(unknownAccount(userId));
  removeLocked(userId);
  return {};
}

// Lists waiting requests in the order they were filed, with the requester's current email and name
// added.
std::vector<Accounts::QueuedRequest> Accounts::pending(RequestKind kind) const {
  std::lock_guard lock(mu_);
  std::vector<QueuedRequest> out;
  for (const AccountRequest& r : requests_) {
    if (r.kind != kind || r.status != "pending") continue;
    QueuedRequest q{r, {}, {}};
    if (auto account = accounts_.find(r.userId); account != accounts_.end()) {
      q.email = account->second.email;
      q.displayName = account->second.displayName;
    }
    out.push_back(std::move(q));
  }
  return out;
}

namespace {

// Tells an unknown request (404) from one already decided (409). The pointer leads into `rows` and
// is valid until that vector changes.
Result<AccountRequest*> pendingRow(std::vector<AccountRequest>& rows, RequestKind kind,
                                   int64_t requestId) {
  auto it = std::ranges::find_if(
      rows, [&](const AccountRequest& r) { return r.kind == kind && r.id == requestId; });
  if (it == rows.end()) {
    return failure(httpError(404, "not_found", fmt::format("no request with id {}", requestId)));
  }
  if (it->status != "pending") {
    return failure(httpError(409, "conflict",
                             fmt::format("request {} was already {}", requestId, it->status)));
  }
  return &*it;
}

}  // namespace

// Settles a pending request once. Rejection only changes the status; approval also carries out the
// change, under the same lock.
Result<AccountRequest> Accounts::decide(RequestKind kind, int64_t requestId, bool approve) {
  std::lock_guard lock(mu_);
  auto row = pendingRow(requests_, kind, requestId);
  if (!row) return failure(row.error());
  AccountRequest& r = **row;
  if (approve && kind == RequestKind::EmailChange) {
    auto account = accounts_.find(r.userId);
    if (account == accounts_.end()) return failure(unknownAccount(r.userId));
    // Checked again because the address may have been taken since the request was filed. On
    // conflict the row stays pending and can be decided later.
    if (Account* other = findByEmailLocked(r.proposedEmail); other && other->id != r.userId) {
      return failure(httpError(409, "conflict", "another account already uses that email"));
    }
    account->second.email = r.proposedEmail;
  }
  r.status = approve ? "approved" : "rejected";
  AccountRequest decided = r;
  // removeLocked drops the account's pending rows (and moves the others, so `r` is not used
  // after it); this one is already marked, so it stays.
  if (approve && kind == RequestKind::Deletion) removeLocked(decided.userId);
  return decided;
}

}  // namespace nolt::devserver
