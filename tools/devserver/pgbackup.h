// Backups of a server on PostgreSQL: pg_dump custom-format dumps of its schema, restored with
// pg_restore in one transaction after a safety snapshot. The programs run with argument
// vectors (no shell), and the connection settings reach them through libpq's environment
// variables, never on a command line where other users could read a password.
#pragma once

#include <filesystem>
#include <memory>

#include "backup.h"
#include "clock.h"
#include "database.h"

namespace nolt::devserver {

// Backups of `db`. Safety snapshots are kept in `snapshotDir` (created when missing) and named
// after the time `clock` tells. Fails when the connection string cannot be parsed or holds a
// setting libpq has no environment variable for.
[[nodiscard]] Result<std::unique_ptr<Backups>> pgBackups(std::shared_ptr<Database> db,
                                                         std::filesystem::path snapshotDir,
                                                         Clock clock);

}  // namespace nolt::devserver
