// The application record of one run: settings from the global flags, the running command, and
// every output operation, so --json and --quiet behave the same in every command.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/flags.h"
#include "cli/local.h"
#include "util/error.h"

namespace nolt::api {
class Client;
}

namespace nolt::cli {

struct command;

// The API base used when nothing else names one.
inline constexpr const char* kProductionAPI = NOLT_PRODUCTION_API;

class app {
 public:
  app(std::ostream& out, std::ostream& err, int inFd);

  std::ostream& out;
  std::ostream& err;
  int inFd;  // standard input, for prompts and --password-stdin
  // Whether `out` and `err` are terminals: human output to a terminal shows control characters
  // as escapes, since much of it is the server's text; --json and writeAll stay exact elsewhere.
  bool outIsTerminal = false;
  bool errIsTerminal = false;

  std::string apiURL;
  std::string token;
  bool asJSON = false;
  bool quiet = false;
  bool assumeYes = false;
  bool insecure = false;
  Duration timeout = std::chrono::seconds(60);

  std::unique_ptr<FlagSet> fs;
  const command* cmd = nullptr;
  std::vector<std::string> args;

  // The stored session, read at most once per run; a failed read is kept in sessionErr and the
  // run goes on as if nobody were signed in.
  std::optional<Session> session;
  std::optional<Error> sessionErr;
  bool sessionDone = false;
  // The local settings, read at most once per run; unreadable settings count as empty here
  // ('nolt config show' reports them).
  std::optional<Config> config;

  const Session* loadSession();
  const Config& loadConfig();
  // The server to talk to: --api, NOLT_API_URL, the stored session's server, the saved default,
  // then production; never with a trailing "/".
  std::string apiBase();
  // The bearer token for `base`: --token, NOLT_TOKEN, then the stored session's token only when
  // the session was made against this very base. Fails, naming where it came from, when the
  // token holds a character no token has (a CR or LF would start headers of its own).
  [[nodiscard]] Result<std::string> tokenFor(std::string_view base);
  // "--token" or "NOLT_TOKEN" when one of them overrides the stored session, else empty.
  std::string tokenSource() const;
  struct ClientAndToken {
    std::shared_ptr<api::Client> client;
    std::string token;
  };
  [[nodiscard]] Result<ClientAndToken> newClient();
  // A client with a token, or errNotSignedIn.
  [[nodiscard]] Result<std::shared_ptr<api::Client>> client();
  // A client that sends a token only if there is one.
  [[nodiscard]] Result<std::shared_ptr<api::Client>> anonClient();

  // With --json: `v` as one indented JSON document on standard output. Without: nothing.
  // A map-backed json sorts its keys; ordered_json keeps declaration order.
  template <class Json>
  [[nodiscard]] Status emitJSON(const Json& v) {
    if (!asJSON) return {};
    return writeJSONText(v.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  bool wantsJSON() const { return asJSON; }

  template <class... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) {
    if (asJSON || quiet) return;
    out << shownOnOut(fmt::format(format, std::forward<Args>(args)...)) << '\n';
  }
  void field(std::string_view label, std::string_view value);
  void blank();
  void table(const std::vector<std::string>& headers,
             const std::vector<std::vector<std::string>>& rows);
  template <class... Args>
  void note(fmt::format_string<Args...> format, Args&&... args) {
    if (quiet) return;
    err << shownOnErr(fmt::format(format, std::forward<Args>(args)...)) << '\n';
  }
  template <class... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    err << "nolt: " << shownOnErr(fmt::format(format, std::forward<Args>(args)...)) << '\n';
  }
  // A line on standard error saying how to put the last error right; shown even with --quiet,
  // since it belongs to an error.
  void hint(std::string_view text) { err << "hint: " << shownOnErr(text) << '\n'; }
  // The bytes as they are; on a terminal, with control characters escaped.
  [[nodiscard]] Status writeAll(std::string_view bytes);

  // `text` as it may be written to `out` or `err`: unchanged, or made visible on a terminal.
  std::string shownOnOut(std::string_view text) const;
  std::string shownOnErr(std::string_view text) const;

  // Asks `question` + " [y/N] " on standard error; only "y" or "yes" go on. --yes skips it; no
  // terminal gives a usage error.
  [[nodiscard]] Status confirm(const std::string& question);
  // Whether confirm() will put its question to someone: no --yes and a terminal on standard
  // input. A command reads what it is about to destroy only then, to name it in the question.
  bool willAsk() const;
  // The password piped on standard input (at most 4096 bytes, trailing CR/LF removed).
  [[nodiscard]] Result<std::string> readPassword();
  [[nodiscard]] Result<std::string> readPasswordMasked(std::string_view prompt);
  [[nodiscard]] Result<std::string> promptPassword(std::string_view prompt) {
    return readPasswordMasked(prompt);
  }
  // A new password, typed twice on a terminal or piped with --password-stdin.
  [[nodiscard]] Result<std::string> readNewPassword(bool fromStdin);

  // Exactly `n` positional arguments, else a usage error ("expected " + form).
  [[nodiscard]] Status requireArgs(std::size_t n, std::string_view form);
  // A positive 64-bit identifier read from the start of `value`, else a usage error.
  [[nodiscard]] Result<int64_t> parseID(std::string_view what, std::string_view value);

 private:
  Status writeJSONText(const std::string& text);
};

// Refuses a base that is not a URL with a host (a usage error), and plain http to anything but
// this machine unless `insecure`: a password or token would cross the network in clear.
[[nodiscard]] Status checkTransport(std::string_view base, bool insecure);

// Columns aligned as a tab-separated table: every column but the last padded to its widest
// cell plus two spaces, widths counted in code points.
std::string alignColumns(const std::vector<std::vector<std::string>>& lines);

}  // namespace nolt::cli
