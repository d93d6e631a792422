/*
 * Builds the server's shared state, moves part of it into a database when asked, and fills it with
 * starting data. A State begins with in-memory client and company stores; useDatabase swaps both
 * for database-backed ones, while accounts, quotations and drafts stay as constructed. Seeding
 * adds the accounts first, because the archive is filed in the admin's name. A database meant to
 * hold the seeded clients has to be in place before seed runs, since useDatabase does not copy
 * clients across.
 */
#include "state.h"

namespace nolt::devserver {

Release::Release()
    : latest(NOLT_DEV_RELEASE),
      minSupported("v0.18.0"),
      notesUrl("https://quotes.nolt.example/releases"),
      downloads({{"windows-amd64", "https://quotes.nolt.example/download/nolt-windows-amd64.zip"}}),
      changelog(
          "v0.20.0\n- The quotation PDF is drawn by our own layout engine.\n"
          "v0.19.0\n- Drafts keep the input file exactly as saved.\n") {}

State::State(Clock clock, std::chrono::seconds inviteTtl)
    : clock(clock),
      accounts(clock, inviteTtl),
      quotations(clock),
      drafts(clock),
      backups(std::make_unique<NoBackups>()) {}

// Walks the whole list on each call. A freshly seeded archive gives 3 quotations and 4 revisions.
std::pair<int64_t, int64_t> archiveCounts(const State& state) {
  int64_t quotations = 0, revisions = 0;
  for (const FiledQuotation& q : state.quotations.list()) {
    ++quotations;
    revisions += static_cast<int64_t>(q.revisions.size());
  }
  return {quotations, revisions};
}

// The company store goes first because it is the one step checked for failure: on an error the
// state still has all its old stores. It also reads the current company record, which must happen
// before that store is replaced.
Status useDatabase(State& state, std::shared_ptr<Database> db,
                   std::unique_ptr<BackupStore> backups) {
  auto company = pgCompanyStore(db, *state.company);
  if (!company) return failure(company.error());
  state.company = std::move(*company);
  state.clients = pgClientStore(db);
  // Moved last, since both stores above are built from db.
  state.database = std::move(db);
  state.backups = std::move(backups);
  return {};
}

Status seed(State& state, const Seed& seed) {
  auto admin = state.accounts.add(kSeedAdminEmail, "Dewi Kartika", "admin", seed.password);
  if (!admin) return failure(wrap(admin.error(), "seed the admin account"));
  auto staff = state.accounts.add(kSeedStaffEmail, "Budi Santoso", "staff", seed.password);
  if (!staff) return failure(wrap(staff.error(), "seed the staff account"));
  if (auto st = seedArchive(state, *admin); !st) return st;
  // Without an invite token there is no third account at all, not one left without an invite.
  if (seed.inviteToken.empty()) return {};
  auto invitee = state.accounts.add(kSeedInviteeEmail, "Sari Wulandari", "staff", "");
  if (!invitee) return failure(wrap(invitee.error(), "seed the invited account"));
  auto invite = state.accounts.addInvite(invitee->id, seed.inviteToken);
  if (!invite) return failure(wrap(invite.error(), "seed the invite"));
  return {};
}

}  // namespace nolt::devserver
