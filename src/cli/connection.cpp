/*
 * Decides which API server the program talks to and which token it sends, then builds a client
 * from the two. newClient drives the path: apiBase picks the address, checkTransport may refuse
 * it, and tokenFor then looks for a token that fits that address. The session and the config are
 * loaded on first need and kept in the app object, so later lookups reuse them. Callers use client
 * when they need a token and anonClient when they can go without.
 */
#include <cstdlib>

#include "api/client.h"
#include "cli/app.h"
#include "cli/command.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt::cli {
namespace {

std::string withoutTrailingSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/')
    s.remove_suffix(1);
  return std::string(s);
}

// An unset variable comes back as an empty string, so callers need a single test for "nothing
// given".
std::string envTrimmed(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : std::string(trimSpace(v));
}

struct ParsedURL {
  std::string scheme;  // lower-cased
  std::string host;    // without port and brackets
};

// Just enough of URL syntax to tell the scheme and the host: "scheme://[userinfo@]host[:port]".
std::optional<ParsedURL> parseBase(std::string_view url) {
  // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and be
  // refused along with the control characters.
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return std::nullopt;
  }
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  ParsedURL out;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                    (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' ||
                               c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    out.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For "[::1]:8080" the bracket closes at index 4, so three characters are taken: "::1". Only a
    // port may follow the bracket.
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
  } else {
    // Without a port, rfind gives npos and the whole authority is the host. An IPv6 address needs
    // its brackets: "::1" is cut to ":", which still holds a colon and is refused.
    host = authority.substr(0, authority.rfind(':'));
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  out.host = std::string(host);
  return out;
}

}  // namespace

Status checkTransport(std::string_view base, bool insecure) {
  auto url = parseBase(base);
  if (!url) {
    return failure(
        usagef(nullptr, fmt::format("{} is not a usable API URL", quote(withoutUserInfo(base)))));
  }
  // This test comes after the parse, so the insecure option does not let a malformed URL through.
  if (url->scheme == "https" || insecure) return {};
  if (api::IsLoopbackHost(url->host)) return {};
  return failure(
      errorf("{} is plain http on a remote host, so a password or token would cross the network in "
             "clear; use https or pass --insecure if you know the network is trusted",
             withoutUserInfo(base)));
}

// The done mark is set before the load, so a failed load is not tried again; its error stays in
// sessionErr and the caller gets null. A non-null pointer refers to the app's own member and must
// not outlive it.
const Session* app::loadSession() {
  if (!sessionDone) {
    sessionDone = true;
    auto loaded = LoadSession();
    if (loaded) {
      session = std::move(*loaded);
    } else {
      sessionErr = loaded.error();
    }
  }
  return session ? &*session : nullptr;
}

// A config that fails to load counts as a default one, and the error is dropped here.
const Config& app::loadConfig() {
  if (!config) {
    auto loaded = LoadConfig();
    config = loaded ? *loaded : Config{};
  }
  return *config;
}

// The first non-empty source wins: apiURL, environment, session, config, built-in address. Later
// sources are not even loaded once an earlier one answers.
std::string app::apiBase() {
  if (!apiURL.empty()) return withoutTrailingSlashes(apiURL);
  if (std::string env = envTrimmed("NOLT_API_URL"); !env.empty()) {
    return withoutTrailingSlashes(env);
  }
  if (const Session* s = loadSession(); s != nullptr && !s->api.empty()) {
    return withoutTrailingSlashes(s->api);
  }
  if (const Config& c = loadConfig(); !c.api.empty()) return withoutTrailingSlashes(c.api);
  return kProductionAPI;
}

// An empty string is a success here and means that no token was found. A malformed token is an
// error naming its source; the search does not move on to the next one.
Result<std::string> app::tokenFor(std::string_view base) {
  auto checked = [](std::string value, std::string_view source) -> Result<std::string> {
    if (auto st = api::CheckToken(value); !st) return failure(wrap(st.error(), source));
    return value;
  };
  if (!token.empty()) return checked(token, "--token");
  if (std::string env = envTrimmed("NOLT_TOKEN"); !env.empty()) return checked(env, "NOLT_TOKEN");
  const Session* s = loadSession();
  if (s == nullptr || s->token.empty()) return std::string();
  // A stored token goes only to the server it was saved for, or to whichever base is in use if the
  // session names none. Apart from trailing slashes the match is exact text, so a different
  // spelling of the same host finds no token.
  if (s->api.empty() || withoutTrailingSlashes(s->api) == withoutTrailingSlashes(base)) {
    // The session file is checked as it is read; this is the same check, kept next to the others.
    return checked(s->token, "the stored session");
  }
  return std::string();
}

// Must test in the same order as tokenFor, or it would name the wrong source. Empty means the
// token, if there is one, came from the session.
std::string app::tokenSource() const {
  if (!token.empty()) return "--token";
  if (!envTrimmed("NOLT_TOKEN").empty()) return "NOLT_TOKEN";
  return {};
}

Result<app::ClientAndToken> app::newClient() {
  const std::string base = apiBase();
  if (auto st = checkTransport(base, insecure); !st) return failure(st.error());
  auto bearer = tokenFor(base);
  if (!bearer) return failure(bearer.error());
  // The callback owns a copy of the token, because bearer is moved from below and gone once this
  // function returns.
  auto c = api::New(base, [token = *bearer] { return token; });
  c->SetTimeout(timeout);
  return ClientAndToken{std::move(c), std::move(*bearer)};
}

Result<std::shared_ptr<api::Client>> app::client() {
  auto made = newClient();
  if (!made) return failure(made.error());
  if (made->token.empty()) return failure(errNotSignedIn);
  return made->client;
}

// A missing token is fine here, but a malformed one still fails, and one that is found is still
// handed to the client.
Result<std::shared_ptr<api::Client>> app::anonClient() {
  auto made = newClient();
  if (!made) return failure(made.error());
  return made->client;
}

}  // namespace nolt::cli
