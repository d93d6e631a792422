/*
 * Turns the command-line arguments and the environment's password into an Options value, or into a
 * failure naming what was wrong. parseOptions walks the arguments once from left to right and
 * stores each value as it meets it, so a repeated flag keeps its last value; rules that span
 * several flags wait until the loop has ended. parseDuration reads the invite lifetime, and both
 * rely on parseCount for strict non-negative decimals. Nothing is printed here: a request for help
 * is only recorded in the result.
 */
#include "options.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "util/quote.h"

namespace nolt::devserver {

namespace {

// Ten years of 366 days, 316224000 seconds. The bound is inclusive: a span of exactly this length
// is accepted.
constexpr int64_t kMaxDurationSeconds = int64_t{10} * 366 * 24 * 3600;

// Accepts the text only if from_chars consumes all of it: "12x" stops at the x and is refused, as
// are a leading space or plus sign. A value beyond int64_t comes back as nullopt too, so callers
// cannot tell it from malformed text.
std::optional<int64_t> parseCount(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string_view usageText() {
  return "usage: nolt-devserver [--port N] [--port-file PATH] [--password PASSWORD]\n"
         "                      [--invite-token TOKEN] [--invite-ttl DURATION]\n"
         "                      [--tls-cert PEM --tls-key PEM]\n"
         "                      [--database DSN [--schema NAME] [--backup-dir DIR]]\n"
         "                      [--release VERSION]\n"
         "\n"
         "A loopback quotation server holding its state in memory (with --database, its\n"
         "clients and company record in PostgreSQL), for tests and demos. It\n"
         "starts with the company record, five clients (codes 1, 2, 5, 7 and 12) and three\n"
         "filed quotations.\n"
         "\n"
         "  --port N              port on 127.0.0.1; 0 (the default) picks a free one\n"
         "  --port-file PATH      write the bound port number to PATH once listening\n"
         "  --password PASSWORD   password of the seeded accounts admin@example.test and\n"
         "                        staff@example.test (else NOLT_DEV_PASSWORD; required)\n"
         "  --invite-token TOKEN  also seed invitee@example.test with this pending invite\n"
         "  --invite-ttl DURATION how long invites stay valid, e.g. 72h, 90m, 0s (default 72h)\n"
         "  --tls-cert PEM        serve HTTPS with this certificate chain (PEM file) ...\n"
         "  --tls-key PEM         ... and this private key (PEM file); both or neither\n"
         "  --database DSN        keep clients and the company record in this PostgreSQL\n"
         "                        database and serve real dumps of it as backups\n"
         "  --schema NAME         the database schema to use (default public)\n"
         "  --backup-dir DIR      where restores keep their safety snapshots (default: a new\n"
         "                        temporary directory)\n"
         "  --release VERSION     the release the server calls the latest (default: this\n"
         "                        build's own version)\n";
}

Result<std::chrono::seconds> parseDuration(std::string_view text) {
  // Without this check an empty text would skip the loop below and count as zero seconds.
  if (text.empty()) return failure(Error("invalid duration \"\""));
  // A bare number is taken as seconds. One too large for int64_t falls through to the loop, which
  // finds no unit letter and calls it invalid instead of too long.
  if (auto plain = parseCount(text)) {
    if (*plain > kMaxDurationSeconds)
      return failure(errorf("duration {} is too long", quote(text)));
    return std::chrono::seconds(*plain);
  }
  int64_t total = 0;
  std::string_view rest = text;
  // Each round consumes one number and its unit letter: "1h30m" adds 3600, then 1800, giving 5400.
  // Units may repeat or come in any order.
  while (!rest.empty()) {
    size_t digits = rest.find_first_not_of("0123456789");
    // Zero digits means a unit without a number, or a sign; npos means a trailing number without a
    // unit, as in "1h30".
    if (digits == 0 || digits == std::string_view::npos) {
      return failure(errorf("invalid duration {}", quote(text)));
    }
    std::optional<int64_t> count = parseCount(rest.substr(0, digits));
    int64_t unit = 0;
    switch (rest[digits]) {
      case 'h':
        unit = 3600;
        break;
      case 'm':
        unit = 60;
        break;
      case 's':
        unit = 1;
        break;
      default:
        return failure(errorf("invalid duration {}", quote(text)));
    }
    int64_t part = 0;
    // The piece holds nothing but digits, so a missing count can only mean overflow, hence "too
    // long". Checking the total in every round keeps it within the bound before more is added.
    if (!count || __builtin_mul_overflow(*count, unit, &part) ||
        __builtin_add_overflow(total, part, &total) || total > kMaxDurationSeconds) {
      return failure(errorf("duration {} is too long", quote(text)));
    }
    rest.remove_prefix(digits + 1);
  }
  return std::chrono::seconds(total);
}

Result<Options> parseOptions(std::span<const std::string_view> args, std::string_view envPassword) {
  Options opts;
  bool passwordGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Parsing goes on after help, so a bad argument elsewhere still fails.
    if (arg == "-h" || arg == "--help") {
      opts.help = true;
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Splits at the first '=' only, so "--database=host=db" yields the value "host=db".
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Runs before a value is fetched, so an unknown flag is reported as such even in last place.
    // It also guarantees that the final else below sees --invite-ttl alone; a flag added here
    // needs its own branch.
    if (name != "--port" && name != "--port-file" && name != "--password" &&
        name != "--invite-token" && name != "--invite-ttl" && name != "--tls-cert" &&
        name != "--tls-key" && name != "--database" && name != "--schema" &&
        name != "--backup-dir" && name != "--release") {
      return failure(errorf("unknown flag {}", quote(arg)));
    }
    // "--port=" has a value, an empty one, and does not get here. Otherwise the next argument is
    // consumed whatever it looks like, even if it starts with dashes.
    if (!value) {
      if (i + 1 >= args.size()) return failure(errorf("{} needs a value", name));
      value = args[++i];
    }
    if (name == "--port") {
      auto port = parseCount(*value);
      if (!port || *port > 65535) {
        return failure(errorf("--port must be a number from 0 to 65535, got {}", quote(*value)));
      }
      opts.port = static_cast<int>(*port);
    } else if (name == "--port-file") {
      if (value->empty()) return failure(Error("--port-file must not be empty"));
      opts.portFile = std::string(*value);
    } else if (name == "--password") {
      opts.password = std::string(*value);
      // Tracks the flag itself, so an explicit empty password is refused below instead of falling
      // back to the environment.
      passwordGiven = true;
    } else if (name == "--invite-token") {
      if (value->empty()) return failure(Error("--invite-token must not be empty"));
      opts.inviteToken = std::string(*value);
    } else if (name == "--release") {
      if (value->empty()) return failure(Error("--release must not be empty"));
      opts.release = std::string(*value);
    } else if (name == "--tls-cert" || name == "--tls-key") {
      if (value->empty()) return failure(errorf("{} must not be empty", name));
      (name == "--tls-cert" ? opts.tlsCert : opts.tlsKey) = std::string(*value);
    } else if (name == "--database") {
      if (value->empty()) return failure(Error("--database must not be empty"));
      opts.database = std::string(*value);
    } else if (name == "--schema") {
      // A PostgreSQL identifier cannot contain a NUL character.
      if (value->empty() || value->find('\0') != std::string_view::npos) {
        return failure(Error("--schema must be a non-empty name"));
      }
      opts.schema = std::string(*value);
    } else if (name == "--backup-dir") {
      if (value->empty()) return failure(Error("--backup-dir must not be empty"));
      opts.backupDir = std::string(*value);
    } else {
      auto ttl = parseDuration(*value);
      if (!ttl) return failure(wrap(ttl.error(), "--invite-ttl"));
      opts.inviteTtl = *ttl;
    }
  }
  // Checked after the loop so the two flags may come in either order. Empty means not given, since
  // empty values were refused above.
  if (opts.tlsCert.empty() != opts.tlsKey.empty()) {
    return failure(Error("--tls-cert and --tls-key go together"));
  }
  // The schema counts as given only when it differs from the default, so "--schema public" passes
  // without a database.
  if (opts.database.empty() && (opts.schema != "public" || !opts.backupDir.empty())) {
    return failure(Error("--schema and --backup-dir need --database"));
  }
  if (!passwordGiven) opts.password = std::string(envPassword);
  if (!opts.help && opts.password.empty()) {
    return failure(
        Error("no password for the seeded accounts; pass --password or set NOLT_DEV_PASSWORD"));
  }
  return opts;
}

}  // namespace nolt::devserver
