// The two small files kept between runs: the stored session and the local settings.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::cli {

struct Session {
  std::string api;    // the API base it was made against, without a trailing "/"
  std::string token;  // never printed
  std::string email;
  std::string displayName;
  std::string role;
  std::string signedInAt;  // RFC 3339 UTC
};

struct Config {
  std::string api;    // the saved default API address
  bool json = false;  // --json by default
};

// The directory "nolt" under the per-user configuration directory (not created). Fails with
// "locate the config directory: ...".
[[nodiscard]] Result<std::filesystem::path> configDir();
[[nodiscard]] Result<std::filesystem::path> sessionPath();
[[nodiscard]] Result<std::filesystem::path> configPath();

// The stored session, nullopt when there is none. Fails with "read <path>: ..." or
// "<path> is not valid JSON (...); delete it and sign in again".
[[nodiscard]] Result<std::optional<Session>> LoadSession();
// The session held by `text`, the content of the session file `path`. The messages name the
// file and what is wrong with it, never its content.
[[nodiscard]] Result<Session> ParseSession(std::string_view text,
                                           const std::filesystem::path& path);
// Writes through a temporary file of its own and a rename, so the file is never seen
// half-written, a failed write leaves the previous session intact, and runs signing in at once
// all succeed. Directory 0700, file 0600. Refuses a session larger than a later run would read.
// Where the system has a credential store (Windows' Credential Manager), the token goes there
// (entry "nolt-cli:session", this machine only) and the file holds the rest; LoadSession puts it
// back, and moves the token of an older file into the store once.
[[nodiscard]] Status SaveSession(const Session& session);
// Removes the session file and the stored token; missing ones are fine.
[[nodiscard]] Status ClearSession();

// The settings, all empty when there is no file.
[[nodiscard]] Result<Config> LoadConfig();
// The settings held by `text`, the content of the settings file `path`; messages as above.
[[nodiscard]] Result<Config> ParseConfig(std::string_view text, const std::filesystem::path& path);
[[nodiscard]] Status SaveConfig(const Config& config);

// `t` in UTC as RFC 3339 with nanoseconds, trailing zeros of the fraction dropped.
std::string formatRFC3339(std::chrono::system_clock::time_point t);

}  // namespace nolt::cli
