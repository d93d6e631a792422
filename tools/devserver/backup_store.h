// The server's backups: a dump of its data to download and the restore of one. What a dump is
// depends on where the data lives; a server that keeps everything in memory has none.
#pragma once

#include <cstdint>
#include <memory>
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
  int64_t quotations = 0;      // in the archive the server holds afterwards
  int64_t revisions = 0;
  std::string restoreWarnings;  // the restore tool's warnings, empty when none
  std::string auditWarning;
};

// The leading bytes of a PostgreSQL custom-format dump.
inline constexpr std::string_view kDumpSignature = "PGDMP";

// The largest dump accepted for a restore.
inline constexpr size_t kMaxDumpBytes = 64 * 1024 * 1024;

// Implementations are called from httplib's threads and must be safe for that. Failures are
// errors with an HttpFailure payload (reply.h).
class BackupStore {
 public:
  virtual ~BackupStore() = default;

  // A dump of the data as it is now; 404 "no backups available" when there can be none.
  [[nodiscard]] virtual Result<BackupFile> latest() = 0;

  // Replaces the data with `dump`. 422 for an upload that is not a dump this server can read.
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
