// Everything the development server holds. Each store locks itself, so handlers on httplib's
// threads may share one State.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "accounts.h"
#include "backup_store.h"
#include "clients_store.h"
#include "clock.h"
#include "company_store.h"
#include "database.h"
#include "drafts_store.h"
#include "quotations_store.h"
#include "util/error.h"

namespace nolt::devserver {

// What "/v1/app/latest" and "/v1/app/changelog" publish.
struct Release {
  Release();
  std::string latest;  // this build's own version unless the command line names another
  std::string minSupported;
  std::string notesUrl;
  std::map<std::string, std::string> downloads;  // platform → URL
  std::string changelog;
};

struct State {
  State(Clock clock, std::chrono::seconds inviteTtl);

  Clock clock;
  Accounts accounts;
  // In memory until useDatabase moves them into the database.
  std::unique_ptr<ClientStore> clients = std::make_unique<MemoryClientStore>();
  std::unique_ptr<CompanyStore> company = std::make_unique<MemoryCompanyStore>();
  Quotations quotations;
  Drafts drafts;
  Release release;
  // Set with --database: where clients and the company record live, and what pricing reads
  // them through.
  std::shared_ptr<Database> database;
  // The database dumps; the in-memory server has none.
  std::unique_ptr<BackupStore> backups = std::make_unique<NoBackups>();
};

// The number of filed quotations and of their revisions.
std::pair<int64_t, int64_t> archiveCounts(const State& state);

// Moves the client directory and the company record into `db` (seeding the company record
// there with the one held so far when the database has none) and takes backups from `backups`.
// Called once at start-up, before the server serves.
[[nodiscard]] Status useDatabase(State& state, std::shared_ptr<Database> db,
                                 std::unique_ptr<BackupStore> backups);

// The accounts every run starts with. `password` is theirs; `inviteToken`, when not empty,
// becomes a pending invite for a third account that has no password yet.
struct Seed {
  std::string password;
  std::string inviteToken;
};
inline constexpr std::string_view kSeedAdminEmail = "admin@example.test";
inline constexpr std::string_view kSeedStaffEmail = "staff@example.test";
inline constexpr std::string_view kSeedInviteeEmail = "invitee@example.test";

// The accounts above, then the client directory (codes a database already holds are kept as
// they are) and an archive of quotations filed by the admin (seedArchive). Fails when a seeded
// account cannot be created (a password shorter than kMinPasswordLength).
[[nodiscard]] Status seed(State& state, const Seed& seed);

// Five clients (codes 1, 2, 5, 7 and 12) and three filed quotations, one of them with two
// revisions and one with an attached document. Fails when the quotation core refuses a seeded
// input.
[[nodiscard]] Status seedArchive(State& state, const Account& filer);

}  // namespace nolt::devserver
