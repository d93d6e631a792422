// "/v1/admin/backup/...": downloading a dump of the server's data and restoring one. What a dump
// is depends on where the data lives; a server that keeps everything in memory has none.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <httplib.h>

#include "util/error.h"

namespace nolt::devserver {

struct State;

struct BackupFile {
  std::string filename;  // offered in Content-Disposition
  std::string bytes;
};

struct RestoreOutcome {
  std::string safetySnapshot;   // the name of the dump taken just before, "" when none
  std::string restoreWarnings;  // what the restore printed, "" when nothing
  std::string auditWarning;
};

// The largest dump accepted for a restore.
inline constexpr size_t kMaxDumpBytes = 64 * 1024 * 1024;

class Backups {
 public:
  virtual ~Backups() = default;

  // A dump of the data as it is now; 404 "no backups available" when there can be none.
  [[nodiscard]] virtual Result<BackupFile> latest() = 0;

  // Replaces the data with `dump`. 422 for an upload that is not a dump this server can read;
  // 404 "no backups available" where there are no dumps at all.
  [[nodiscard]] virtual Result<RestoreOutcome> restore(std::string_view dump) = 0;
};

// Backups of a server that keeps everything in memory: every request is answered "no backups
// available".
std::unique_ptr<Backups> noBackups();

// GET "/v1/admin/backup/latest" and POST "/v1/admin/backup/restore" (multipart, field "dump"),
// both for admins only, answered by state.backups.
void registerBackup(httplib::Server& server, State& state);

}  // namespace nolt::devserver
