#include "cli/local.h"

#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/transport.h"
#include "platform/credstore.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "util/json.h"

namespace nolt::cli {
namespace {

// Neither file is ever legitimately large; anything bigger is not ours. Writing holds to the
// same limit as reading, so nothing is stored that a later run could not read back.
constexpr std::size_t kLocalFileLimit = 1 << 20;

// A missing key and an explicit null both read as "", which lets the writers leave out optional
// values.
std::string stringOr(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  return it->get<std::string>();  // throws type_error on a non-string, caught by the caller
}

// `text`, the content of `path`, as a JSON object. The messages name the file but never quote
// it: a session file cut short inside its token would show the token.
Result<nlohmann::json> objectFromText(std::string_view text, const std::filesystem::path& path,
                                      std::string_view advice) {
  auto v = ParseJSON<nlohmann::json>(text, JSONText::Whole);
  if (!v) {
    return failure(errorf("{} is not valid JSON ({}); {}", platform::pathToUtf8(path),
                          withoutExcerpt(v.error().message()), advice));
  }
  // find on a JSON value that is not an object returns end(), so without this check a file holding
  // [] would pass for one with every key missing.
  if (!v->is_object()) {
    return failure(errorf("{} is not valid JSON (expected a JSON object); {}",
                          platform::pathToUtf8(path), advice));
  }
  return std::move(*v);
}

// The content of `path`; nullopt when the file does not exist.
Result<std::optional<std::string>> readLocalFile(const std::filesystem::path& path) {
  auto data = platform::readFileIfExists(path, kLocalFileLimit);
  if (!data) return failure(wrap(data.error(), fmt::format("read {}", platform::pathToUtf8(path))));
  // A missing file is a success holding nullopt, which callers tell apart from a read that failed.
  return std::move(*data);
}

constexpr std::string_view kSessionAdvice = "delete it and sign in again";

// Where the store holds the token: an entry of the command line's own, never the one another
// front end writes (which the quotation core only reads).
constexpr std::string_view kTokenService = "nolt-cli";
constexpr std::string_view kTokenUser = "session";

// The session file's text; the token is left out when the credential store keeps it.
std::string sessionText(const Session& s, bool withToken) {
  nlohmann::ordered_json v;
  v["api"] = s.api;
  if (withToken) v["token"] = s.token;
  v["email"] = s.email;
  if (!s.displayName.empty()) v["displayName"] = s.displayName;
  if (!s.role.empty()) v["role"] = s.role;
  v["signedInAt"] = s.signedInAt;
  return v.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Status writeSessionFile(const std::filesystem::path& dir, const Session& s, bool withToken) {
  const std::string text = sessionText(s, withToken);
  const auto final = dir / "session.json";
  if (text.size() > kLocalFileLimit) {
    return failure(
        errorf("write {}: the session would take {} bytes, more than the {} a session "
               "file may hold (the server's token is {} bytes)",
               platform::pathToUtf8(final), text.size(), kLocalFileLimit, s.token.size()));
  }
  if (auto st = platform::writePrivateFile(final, text, 0600); !st) {
    return failure(wrap(st.error(), fmt::format("write {}", platform::pathToUtf8(final))));
  }
  return {};
}
constexpr std::string_view kConfigAdvice = "delete it and run 'nolt config set' again";

}  // namespace

Result<std::filesystem::path> configDir() {
  auto base = platform::userConfigDir();
  if (!base) return failure(wrap(base.error(), "locate the config directory"));
  return *base / "nolt";
}

Result<std::filesystem::path> sessionPath() {
  auto dir = configDir();
  if (!dir) return dir;
  return *dir / "session.json";
}

Result<std::filesystem::path> configPath() {
  auto dir = configDir();
  if (!dir) return dir;
  return *dir / "config.json";
}

Result<Session> ParseSession(std::string_view text, const std::filesystem::path& path) {
  auto v = objectFromText(text, path, kSessionAdvice);
  if (!v) return failure(v.error());
  try {
    const nlohmann::json& o = *v;
    // The initialisers follow the declaration order of Session's fields; two strings swapped here
    // would still compile.
    Session s{stringOr(o, "api"),         stringOr(o, "token"), stringOr(o, "email"),
              stringOr(o, "displayName"), stringOr(o, "role"),  stringOr(o, "signedInAt")};
    // Runs even when the "token" key is absent, on the empty string stringOr then gives.
    if (auto st = api::CheckToken(s.token); !st) {
      return failure(
          errorf("{}: {}; {}", platform::pathToUtf8(path), st.error().message(), kSessionAdvice));
    }
    return s;
  } catch (const nlohmann::json::exception& e) {
    return failure(errorf("{} is not valid JSON ({}); {}", platform::pathToUtf8(path),
                          withoutExcerpt(jsonReaderMessage(e)), kSessionAdvice));
  }
}

Result<std::optional<Session>> LoadSession() {
  auto path = sessionPath();
  if (!path) return failure(path.error());
  auto text = readLocalFile(*path);
  if (!text) return failure(text.error());
  if (!*text) return std::optional<Session>();
  auto s = ParseSession(**text, *path);
  if (!s) return failure(s.error());
  if (!platform::hasCredentialStore()) return std::optional<Session>(std::move(*s));
  if (!s->token.empty()) {
    // A file from before the store kept the token: the token moves there once and leaves the
    // file. Should that fail, this run still signs in with it and the next one tries again.
    if (platform::writeCredential(kTokenService, kTokenUser, s->token, s->email)) {
      if (auto dir = configDir(); dir) (void)writeSessionFile(*dir, *s, false);
    }
    return std::optional<Session>(std::move(*s));
  }
  auto token = platform::readCredential(kTokenService, kTokenUser);
  if (!token) return failure(token.error());
  // No entry: signed out in the store's eyes (removed by hand, or another user's profile), so
  // the session has no token and commands ask to sign in.
  if (*token) {
    if (auto st = api::CheckToken(**token); !st) {
      return failure(
          errorf("the token in the credential store: {}; sign in again", st.error().message()));
    }
    s->token = std::move(**token);
  }
  return std::optional<Session>(std::move(*s));
}

Status SaveSession(const Session& s) {
  auto dir = configDir();
  if (!dir) return failure(dir.error());
  if (auto st = platform::makeDirs(*dir, 0700); !st) {
    return failure(wrap(st.error(), fmt::format("create {}", dir->string())));
  }
  const bool inStore = platform::hasCredentialStore();
  if (inStore) {
    if (auto st = platform::writeCredential(kTokenService, kTokenUser, s.token, s.email); !st) {
      return failure(wrap(st.error(), "store the session's token"));
    }
  }
  return writeSessionFile(*dir, s, !inStore);
}

Status ClearSession() {
  auto path = sessionPath();
  if (!path) return failure(path.error());
  if (auto st = platform::removeFile(*path); !st) {
    return failure(wrap(st.error(), fmt::format("remove {}", path->string())));
  }
  if (auto st = platform::deleteCredential(kTokenService, kTokenUser); !st) {
    return failure(wrap(st.error(), "remove the session's token"));
  }
  return {};
}

Result<Config> ParseConfig(std::string_view text, const std::filesystem::path& path) {
  auto v = objectFromText(text, path, kConfigAdvice);
  if (!v) return failure(v.error());
  try {
    const nlohmann::json& o = *v;
    Config c;
    c.api = stringOr(o, "api");
    // Accepts a JSON boolean only: "json": "true" makes get<bool> throw, and the catch below
    // reports it.
    if (auto it = o.find("json"); it != o.end() && !it->is_null()) c.json = it->get<bool>();
    return c;
  } catch (const nlohmann::json::exception& e) {
    return failure(errorf("{} is not valid JSON ({}); {}", platform::pathToUtf8(path),
                          withoutExcerpt(jsonReaderMessage(e)), kConfigAdvice));
  }
}

Result<Config> LoadConfig() {
  auto path = configPath();
  if (!path) return failure(path.error());
  auto text = readLocalFile(*path);
  if (!text) return failure(text.error());
  if (!*text) return Config{};
  return ParseConfig(**text, *path);
}

Status SaveConfig(const Config& c) {
  auto dir = configDir();
  if (!dir) return failure(dir.error());
  if (auto st = platform::makeDirs(*dir, 0700); !st) {
    return failure(wrap(st.error(), fmt::format("create {}", dir->string())));
  }
  // Starts as an object because a default-constructed value is null: with both settings at their
  // defaults the file would hold null, which objectFromText refuses, instead of {}.
  nlohmann::ordered_json v = nlohmann::ordered_json::object();
  if (!c.api.empty()) v["api"] = c.api;
  // false is the default of Config, so it is written as no key at all.
  if (c.json) v["json"] = true;
  const auto path = *dir / "config.json";
  const std::string text = v.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (text.size() > kLocalFileLimit) {
    return failure(errorf("write {}: the settings would take more than {} bytes",
                          platform::pathToUtf8(path), kLocalFileLimit));
  }
  if (auto st = platform::writeFile(path, text); !st) {
    return failure(wrap(st.error(), fmt::format("write {}", platform::pathToUtf8(path))));
  }
  return {};
}

// Splits the time into whole seconds for the calendar fields and a nanosecond remainder for the
// fraction.
std::string formatRFC3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns / 1000000000;
  int64_t frac = ns % 1000000000;
  // Division truncates toward zero, so times before 1970 can leave a negative remainder. Half a
  // second before the epoch gives secs 0 and frac -500000000, which becomes secs -1 and frac
  // 500000000, printed as 1969-12-31T23:59:59.5Z.
  if (frac < 0) frac += 1000000000, secs -= 1;
  const std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac != 0) {
    // Padding to nine digits keeps the place value: 5000000 ns becomes "005000000", then ".005".
    // The trimming loop stops because frac is not zero here, so some digit is not '0'.
    std::string digits = fmt::format("{:09}", frac);
    while (digits.back() == '0')
      digits.pop_back();
    out += "." + digits;
  }
  return out + "Z";
}

}  // namespace nolt::cli
