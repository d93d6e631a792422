// The application record of one run: settings from the global flags, the running command, and
// every output operation, so --json and --quiet behave the same in every command.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/flags.h"
#include "cli/local.h"
#include "util/error.h"
#include "util/quote.h"

namespace nolt::api {
class Client;
}

namespace nolt::cli {

struct command;

// A value for the human output operations that may span lines: its line breaks and tabs are
// kept, everything else is shown as visible() shows it.
struct multiline {
  std::string_view text;
};

// A value as the human output operations show it: text in its terminal-safe form, numbers as
// they are.
template <class T>
decltype(auto) shownValue(const T& v) {
  if constexpr (std::is_same_v<T, multiline>) {
    return visible(v.text, LineBreaks::keep);
  } else if constexpr (std::is_same_v<T, char>) {
    return visible(std::string_view(&v, 1));
  } else if constexpr (std::is_same_v<T, Error>) {
    return visible(v.message());
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return visible(std::string_view(v));
  } else {
    static_assert(std::is_arithmetic_v<T>, "a value printed for people is text or a number");
    return v;
  }
}

// The API base used when nothing else names one.
inline constexpr const char* kProductionAPI = NOLT_PRODUCTION_API;

class app {
 public:
  app(std::ostream& out, std::ostream& err, int inFd);

  std::ostream& out;
  std::ostream& err;
  int inFd;  // standard input, for prompts and --password-stdin
  // Whether `out` and `err` are terminals: writeAll's bytes stay exact unless they reach one.
  // (Human output always takes the terminal-safe form: piped into a pager or a file that is
  // later shown, it reaches a terminal all the same.)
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

  // The human operations below show every value they are given in the terminal-safe form of
  // visible(): the format is the program's own text and keeps its line breaks, while a value,
  // which may be the server's, an input file's or the user's, is shown as one line whatever it
  // holds. A value meant to span lines is passed as multiline(text).
  template <class... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) {
    if (asJSON || quiet) return;
    out << shown(format, args...) << '\n';
  }
  void field(std::string_view label, std::string_view value);
  void blank();
  void table(const std::vector<std::string>& headers,
             const std::vector<std::vector<std::string>>& rows);
  template <class... Args>
  void note(fmt::format_string<Args...> format, Args&&... args) {
    if (quiet) return;
    err << shown(format, args...) << '\n';
  }
  template <class... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    err << "nolt: " << shown(format, args...) << '\n';
  }
  // A line on standard error saying how to put the last error right; shown even with --quiet,
  // since it belongs to an error.
  void hint(std::string_view text) { err << "hint: " << visible(text) << '\n'; }
  // The bytes as they are; on a terminal, with control characters escaped.
  [[nodiscard]] Status writeAll(std::string_view bytes);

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

  // The format was checked against the values' own types when compiled; the shown forms keep
  // every format specification valid, since text stays text and numbers stay numbers.
  template <class... Args>
  static std::string shown(fmt::string_view format, const Args&... args) {
    auto values = std::make_tuple(shownValue(args)...);
    return std::apply([&](auto&... v) { return fmt::vformat(format, fmt::make_format_args(v...)); },
                      values);
  }
};

// Refuses a base that is not a URL with a host (a usage error), and plain http to anything but
// this machine unless `insecure`: a password or token would cross the network in clear.
[[nodiscard]] Status checkTransport(std::string_view base, bool insecure);

// Columns aligned as a tab-separated table: every column but the last padded to its widest
// cell plus two spaces, widths counted in code points.
std::string alignColumns(const std::vector<std::vector<std::string>>& lines);

}  // namespace nolt::cli

// So a format naming a multiline value is checked when compiled; formatted directly it takes the
// same form as through the output operations.
template <>
struct fmt::formatter<nolt::cli::multiline> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const nolt::cli::multiline& m, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(nolt::visible(m.text, nolt::LineBreaks::keep),
                                                    ctx);
  }
};
