// The command line of nolt-devserver.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::devserver {

struct Options {
  int port = 0;  // 0 lets the system choose a free one
  std::string portFile;
  std::string password;  // of the seeded accounts
  std::string inviteToken;
  std::chrono::seconds inviteTtl = std::chrono::hours(72);
  std::string release;  // the version "/v1/app/latest" names; empty: this build's own
  std::string tlsCert;  // PEM files; both given: the server speaks HTTPS only
  std::string tlsKey;
  // With a database (a libpq connection string), the client directory and the company record
  // live in it, in `schema`, and backups are dumps of it. Empty: everything in memory.
  std::string database;
  std::string schema = "public";
  // Where restores leave their safety snapshots; a new temporary directory when empty.
  std::string backupDir;
  bool help = false;
};

// Parses the arguments after the program name. `envPassword` (NOLT_DEV_PASSWORD) is used when
// --password is not given. Fails with a usage message for an unknown flag, a missing or bad
// value, --tls-cert without --tls-key or the reverse, or no password at all (unless --help is
// given).
[[nodiscard]] Result<Options> parseOptions(std::span<const std::string_view> args,
                                           std::string_view envPassword);

// "72h", "90m", "1h30m", "45s", or a plain number of seconds; fails for anything else,
// negatives, and spans beyond ten years.
[[nodiscard]] Result<std::chrono::seconds> parseDuration(std::string_view text);

// The usage text printed by --help and after a usage error.
std::string_view usageText();

}  // namespace nolt::devserver
