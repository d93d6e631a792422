// Database dumps: the latest one offered for download, and restoring the database from one.
// The routes talk to a BackupStore so the in-memory server and a database-backed one answer
// through the same endpoints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::devserver {

// A dump as offered for download.
struct BackupFile {
  std::string name;  // a bare file name, sent in Content-Disposition
  std::string data;
};

// What a restore did, as the restore endpoint answers it.
struct RestoreReport {
  std::string safetySnapshot;  // the dump taken of the database just before it was replaced
  int64_t quotations = 0;      // counted in the restored database
  int64_t revisions = 0;
  std::string restoreWarnings;  // the restore tool's warnings, empty when none
  std::string auditWarning;     // set when the restore could not be recorded in the audit log
};

// The leading bytes of a PostgreSQL custom-format dump.
inline constexpr std::string_view kDumpSignature = "PGDMP";

// Implementations are called from httplib's threads and must be safe for that. Failures are
// errors with an HttpFailure payload (reply.h).
class BackupStore {
 public:
  virtual ~BackupStore() = default;
  // The most recent dump; 404 "no backups available" when there is none.
  [[nodiscard]] virtual Result<BackupFile> latest() = 0;
  // Replaces the database with `dump`, which starts with kDumpSignature.
  [[nodiscard]] virtual Result<RestoreReport> restore(std::string_view dump) = 0;
};

// The in-memory server's store: it keeps no database, so there is never a dump to offer, and
// a restore is refused rather than pretended.
class NoBackups final : public BackupStore {
 public:
  Result<BackupFile> latest() override;
  Result<RestoreReport> restore(std::string_view dump) override;
};

}  // namespace nolt::devserver
