/*
 * Answers both backup calls with an error and touches no data: 404 for a download, 501 for a
 * restore.
 */
#include "backup_store.h"
#include "reply.h"

namespace nolt::devserver {

Result<BackupFile> NoBackups::latest() {
  return failure(httpError(404, "not_found", "no backups available"));
}

Result<RestoreReport> NoBackups::restore(std::string_view) {
  return failure(httpError(501, "not_implemented",
                           "this server keeps its records in memory; restoring a dump needs "
                           "its database"));
}

}  // namespace nolt::devserver
