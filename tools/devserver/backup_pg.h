// Backups of a server on PostgreSQL: pg_dump custom-format dumps of its schema, restored with
// pg_restore in one transaction after a safety snapshot. The programs run with argument
// vectors (no shell), and the connection settings reach them through libpq's environment
// variables, never on a command line where other users could read a password.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "backup_store.h"
#include "clock.h"
#include "database.h"

namespace nolt::devserver {

// The quotations and revisions a restore report counts (the archive is not in the dump).
using ArchiveCounts = std::function<std::pair<int64_t, int64_t>()>;

// Backups of `db`. Safety snapshots are kept in `snapshotDir` (created when missing) and named
// after the time `clock` tells. Fails when the connection string cannot be parsed or holds a
// setting libpq has no environment variable for.
[[nodiscard]] Result<std::unique_ptr<BackupStore>> pgBackups(std::shared_ptr<Database> db,
                                                             std::filesystem::path snapshotDir,
                                                             Clock clock, ArchiveCounts counts);

}  // namespace nolt::devserver
