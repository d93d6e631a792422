/*
 * Turns the words of the command line into one command's run and an exit code. Run builds the
 * command tree, lets find walk it past the flags, registers the global and then the command's own
 * flags on one FlagSet, parses the remaining words and calls the command's run function. A failure
 * goes through fail, which prints the message and the hints and picks the exit code. The steps
 * share the app record: its fs, cmd and args have to be filled before the command and the hint
 * functions read them. Command pointers refer into the tree, which must outlive them.
 */
#include "cli/command.h"

#include <ostream>
#include <sstream>

#include <fmt/format.h>

#include "api/errors.h"
#include "cli/app.h"
#include "cli/commands.h"
#include "cli/display.h"
#include "core/auth.h"
#include "platform/interrupt.h"
#include "util/hint.h"
#include "util/quote.h"

namespace nolt::cli {

const Error errNotSignedIn("not signed in; run 'nolt login'");

namespace {

// Global flags that take a value: the only ones whose value may follow as a separate word
// before the command words.
bool isGlobalValueFlag(std::string_view name) {
  return name == "api" || name == "token" || name == "timeout";
}

// Binds the flags to the fields of `a`, which must outlive `fs`. A flag added here that takes a
// value also belongs in isGlobalValueFlag; otherwise find would take its value, written as a
// separate word before the command, for a command word.
void registerGlobals(FlagSet& fs, app& a) {
  fs.String("api", &a.apiURL, "",
            "API base URL (default: the signed-in server, NOLT_API_URL, or production)");
  fs.String("token", &a.token, "", "session token (default: the stored session, or NOLT_TOKEN)");
  fs.Bool("json", &a.asJSON, false, "print machine-readable JSON");
  fs.Bool("quiet", &a.quiet, false, "print nothing on success");
  fs.Bool("yes", &a.assumeYes, false, "do not prompt for confirmation");
  fs.Bool("insecure", &a.insecure, false,
          "allow sending credentials over plain http to a remote host");
  fs.DurationFlag("timeout", &a.timeout, std::chrono::seconds(60), "per-request timeout");
}

std::string joined(std::span<const std::string> words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Hidden commands are left out, so no hint gives their names away.
std::vector<std::string> childList(const command& cmd) {
  std::vector<std::string> out;
  for (const auto& child : cmd.sub)
    if (!child.hidden) out.push_back(child.name);
  return out;
}

// "did you mean 'quotations'?" for a near miss, else the names there are.
std::string commandHint(const command& under, std::string_view word) {
  const std::vector<std::string> names = childList(under);
  if (std::string near = nearestWithin2(word, names); !near.empty()) {
    return fmt::format("did you mean '{}'?", near);
  }
  return fmt::format("the commands are {}", commaList(names));
}

Error flagHint(const Error& err, const app& a) {
  const auto* unknown = as<UnknownFlag>(err);
  // Only an unknown flag gets a hint; other parse errors pass through unchanged. The names come
  // from a.fs, so both the global and the command's own flags are candidates.
  if (unknown == nullptr || !a.fs) return err;
  std::vector<std::string> names;
  for (const auto& f : a.fs->Flags())
    names.push_back(f.name);
  if (std::string near = nearestWithin2(unknown->name, names); !near.empty()) {
    return withHint(err, fmt::format("did you mean --{}?", near));
  }
  std::vector<std::string> dashed;
  for (const auto& n : names)
    dashed.push_back("--" + n);
  return withHint(err, fmt::format("{} takes {}", a.cmd ? a.cmd->path() : std::string("nolt"),
                                   commaList(dashed)));
}

// A file named where the command reads it from --input is the commonest first mistake.
Error positionalHint(const Error& err, const app& a) {
  // The guess is made only when it can hold: a usage error, exactly one positional word that does
  // not look like a flag, and a command that has --input but was not given it. With "offer.json"
  // as that word the hint suggests --input offer.json.
  if (as<UsageError>(err) == nullptr || !a.fs || a.args.size() != 1) return err;
  if (a.fs->WasSet("input") || a.args[0].empty() || a.args[0][0] == '-') return err;
  const auto flags = a.fs->Flags();
  if (std::ranges::none_of(flags, [](const FlagSet::Info& f) { return f.name == "input"; })) {
    return err;
  }
  return withHint(err, fmt::format("did you mean --input {}?", shellWord(a.args[0])));
}

// Where the user sees whether a command of this group was done: its list, else its show.
std::string checkCommand(const command* cmd) {
  if (cmd == nullptr || cmd->parent == nullptr) return {};
  // "list" is looked for among all siblings before "show" is tried. A sibling without a run
  // function is passed over, since naming it would only lead to a help page.
  for (const char* look : {"list", "show"}) {
    for (const command& sibling : cmd->parent->sub) {
      if (sibling.name == look && sibling.run) return sibling.path();
    }
  }
  return {};
}

// A duration as --timeout takes it: "90s", "2m", "1500ms".
std::string durationFlag(Duration d) {
  using namespace std::chrono;
  // The largest unit that divides evenly wins: 120000 ms gives "2m", 90000 ms leaves a remainder
  // of 30000 and gives "90s", and 1500 ms stays "1500ms". Zero is kept out of the minutes and
  // reads "0s". Parts below a millisecond are cut off.
  const auto ms = duration_cast<milliseconds>(d).count();
  if (ms % 60000 == 0 && ms > 0) return fmt::format("{}m", ms / 60000);
  if (ms % 1000 == 0) return fmt::format("{}s", ms / 1000);
  return fmt::format("{}ms", ms);
}

// Hints that depend on how this run was set up rather than on where the error arose.
std::vector<std::string> runHints(const app& a, const Error& err) {
  std::vector<std::string> out;
  // Running it again could do it twice: a second record, a second e-mail.
  if (api::MayHaveActed(err) && as<AnswerLostTold>(err) == nullptr) {
    const std::string check = checkCommand(a.cmd);
    // With a command to look at, the text reads "check with 'nolt quotations list' before running
    // this again"; without one, "check before running this again".
    out.push_back(fmt::format(
        "the server may have done it before its answer was lost; {}before running this again",
        check.empty() ? std::string("check ") : fmt::format("check with '{}' ", check)));
  }
  if (const auto* status = as<api::StatusError>(err)) {
    // Empty unless --token or NOLT_TOKEN overrides the stored session, so a 401 on the session's
    // own token gets no hint here.
    const std::string source = a.tokenSource();
    if (status->StatusCode == 401 && !source.empty()) {
      out.push_back(fmt::format(
          "the server refused the token given by {}, not your stored session; {} to use the "
          "session",
          source, source == "--token" ? "leave out --token" : "unset NOLT_TOKEN"));
    }
  } else if (api::TimedOut(err)) {
    // Suggests twice the current limit: the default of 60 seconds shows as "1m" and the suggestion
    // as "2m".
    out.push_back(fmt::format(
        "the server did not answer within {}; a slow link may need longer, as in --timeout {}",
        durationFlag(a.timeout), durationFlag(a.timeout * 2)));
  } else if (api::Unreachable(err)) {
    out.push_back(
        "check the network or VPN; 'nolt net diagnose' tests the connection stage by stage");
  }
  return out;
}

}  // namespace

void printHints(app& a, const Error& err) {
  // Hints attached where the error arose come first; a run hint with the very same text as one
  // already collected is dropped.
  std::vector<std::string> hints = hintsOf(err);
  for (auto& h : runHints(a, err)) {
    if (std::ranges::find(hints, h) == hints.end()) hints.push_back(std::move(h));
  }
  for (const auto& h : hints)
    a.hint(h);
}

// Climbs the parent pointers, so it gives the full path only once linkParents has run; before that
// it is just the name.
std::string command::path() const {
  if (parent == nullptr) return name;
  return parent->path() + " " + name;
}

command leaf(std::string name, std::string summary, std::string usage,
             std::function<void(FlagSet&)> flags, std::function<Status(app&)> run) {
  command c;
  c.name = std::move(name);
  c.summary = std::move(summary);
  c.usage = std::move(usage);
  c.flags = std::move(flags);
  c.run = std::move(run);
  return c;
}

// Leaves run empty, and that is how Run tells a group from a command: it prints the group's help
// instead of calling anything. printHelp goes by whether sub is empty.
command commandGroup(std::string name, std::string summary, std::vector<command> sub) {
  command c;
  c.name = std::move(name);
  c.summary = std::move(summary);
  c.sub = std::move(sub);
  return c;
}

// Stores the addresses of nodes that live inside their parents' sub vectors. Adding to such a
// vector, or moving or copying a node afterwards, would leave the parent pointers below it wrong.
void linkParents(command& node, const command* parent) {
  node.parent = parent;
  for (auto& child : node.sub)
    linkParents(child, &node);
}

std::unique_ptr<command> tree() {
  auto root = std::make_unique<command>(commandGroup(
      "nolt", "Nolt quotation system: quotations, clients, drafts, and the company record.", {}));
  // The order of this list is the order in which the top-level commands appear in help.
  for (auto* part :
       {sessionCommands, schemaCommands, releaseCommands, configCommands, verifyCommands,
        clientsCommands, quotationsCommands, draftsCommands, companyCommands, usersCommands,
        requestsCommands, backupCommands, netCommands, completionCommands}) {
    for (auto& c : part())
      root->sub.push_back(std::move(c));
  }
  // Linked last, when root->sub no longer grows. The root is on the heap, so returning the
  // unique_ptr leaves its address, and with it the children's parent pointers, valid.
  linkParents(*root, nullptr);
  return root;
}

std::vector<FlagSet::Info> globalFlags() {
  // registerGlobals needs fields to bind to, so a throwaway app stands in; it is only a place for
  // the values, with no descriptor to read from.
  std::ostringstream discard;
  app scratch(discard, discard, -1);
  FlagSet fs("nolt");
  registerGlobals(fs, scratch);
  return fs.Flags();
}

// Counts the words at the front that belong to one flag. "--timeout 90s" takes 2, "--timeout=90s"
// and "--json" take 1, and a command word, "-" or "--" takes 0. A value flag that is the last word
// counts 1. With a single dash the width is always 1, so a separate value after "-timeout" would
// be looked up as a command.
std::size_t leadingFlagWidth(std::span<const std::string> args) {
  if (args.empty()) return 0;
  const std::string& first = args.front();
  if (first == "-" || first == "--" || first.empty() || first[0] != '-') return 0;
  // Index 1 exists: the word starts with "-" and is not "-" alone.
  if (first[1] != '-') return 1;
  if (first.find('=') != std::string::npos) return 1;
  if (isGlobalValueFlag(std::string_view(first).substr(2)) && args.size() > 1) return 2;
  return 1;
}

// Follows the words down the tree as long as they name children, setting flags aside on the way.
// For "--timeout 90s quotations show 12 --json" it stops at 12, returns the show command, and
// leaves --timeout, 90s, 12, --json as the rest. The flags keep their order and come before the
// untouched words, so a command's own flag still stands directly before its value.
Found find(const command& node, std::span<const std::string> args) {
  const command* at = &node;
  std::vector<std::string> flags;
  while (!args.empty()) {
    if (std::size_t w = leadingFlagWidth(args); w > 0) {
      flags.insert(flags.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(w));
      args = args.subspan(w);
      continue;
    }
    const command* next = nullptr;
    for (const auto& child : at->sub) {
      if (child.name == args.front()) {
        next = &child;
        break;
      }
    }
    // A word that names no child ends the walk, and so does "--"; whether it is an argument or a
    // mistake is left to the caller.
    if (next == nullptr) break;
    at = next;
    args = args.subspan(1);
  }
  flags.insert(flags.end(), args.begin(), args.end());
  return {at, std::move(flags)};
}

// Lets flags and arguments mix. Each turn parses flags up to the first word that is not one, takes
// that word as an argument and parses again behind it: "12 --json 13" sets the flag and returns 12
// and 13. One word goes each turn, so the loop ends.
Result<std::vector<std::string>> parseInterspersed(FlagSet& fs, std::span<const std::string> args) {
  std::vector<std::string> positional;
  std::vector<std::string> rest(args.begin(), args.end());
  for (;;) {
    auto left = fs.Parse(rest);
    if (!left) return failure(left.error());
    if (left->empty()) return positional;
    // Everything behind "--" is an argument even if it starts with a dash; the marker itself is
    // dropped.
    if (left->front() == "--") {
      positional.insert(positional.end(), left->begin() + 1, left->end());
      return positional;
    }
    positional.push_back(left->front());
    rest.assign(left->begin() + 1, left->end());
  }
}

std::string usageLine(const command& cmd) {
  return cmd.usage.empty() ? cmd.path() : cmd.usage;
}

std::string childNames(const command& cmd) {
  std::string out;
  for (const auto& child : cmd.sub) {
    if (child.hidden) continue;
    if (!out.empty()) out += ", ";
    out += child.name;
  }
  return out;
}

void printHelp(std::ostream& out, const command& cmd) {
  if (cmd.sub.empty()) {
    printCommandHelp(out, cmd);
    return;
  }
  if (!cmd.summary.empty()) out << cmd.summary << "\n\n";
  out << "Commands:\n";
  // The widest shown name sets the column; hidden ones must not widen it.
  std::size_t width = 0;
  for (const auto& child : cmd.sub)
    if (!child.hidden) width = std::max(width, child.name.size());
  for (const auto& child : cmd.sub) {
    if (child.hidden) continue;
    out << fmt::format("  {:<{}}  {}\n", child.name, width, child.summary);
  }
  if (cmd.parent == nullptr) {
    // Written out by hand rather than built from registerGlobals, so a flag or default changed
    // there has to be changed here too.
    out << "\nGlobal flags (accepted by every command, before or after the verb):\n"
           "  --api URL      API base URL\n"
           "  --json         machine-readable output\n"
           "  --quiet        print nothing on success\n"
           "  --yes          skip confirmation prompts\n"
           "  --timeout D    per-request timeout (default 60s)\n"
           "\n"
           "Run 'nolt help <command>' for one command, e.g. 'nolt help quotations export'.\n";
  }
}

void printCommandHelp(std::ostream& out, const command& cmd) {
  out << cmd.summary << "\n\n";
  out << "Usage:\n  " << usageLine(cmd) << "\n";
  if (!cmd.flags) return;
  // The command's flags function is run on a scratch set just to list what it registers. It can
  // therefore be called twice in one run, as when --help is given, and should do no more than
  // register. Global flags are not in the list.
  FlagSet scratch(cmd.path());
  cmd.flags(scratch);
  if (scratch.empty()) return;
  out << "\nFlags:\n";
  std::string lines;
  for (const auto& f : scratch.Flags()) {
    if (!lines.empty()) lines += '\n';
    lines += fmt::format("  --{:<14} {}", f.name, f.help);
  }
  out << lines << "\n";
}

int exitCodeFor(const Error& err) {
  // Ended by Ctrl-C at a point where the command first said what it left behind.
  if (const auto* stopped = as<platform::Interrupted>(err)) return 128 + stopped->signal;
  // An error that brings its own code goes before the general mapping, so a command can choose its
  // exit code whatever the cause was.
  if (const auto* coder = as<ExitCoder>(err)) return coder->code;
  if (const auto* status = as<api::StatusError>(err)) {
    const int code = status->StatusCode;
    if (code == 401 || code == 403) return 3;
    if (code == 404) return 4;
    if (code == 400 || code == 422) return 5;
    // A status with no code of its own, such as 409, falls through to the checks below.
    if (code == 429 || code >= 500) return 6;
  }
  if (is(err, errNotSignedIn) || is(err, core::errNotSignedIn)) return 3;
  if (as<api::NetworkError>(err) != nullptr || as<api::TransportError>(err) != nullptr) return 6;
  return 1;
}

int fail(app& a, const Error& err) {
  if (const auto* usage = as<UsageError>(err)) {
    a.warn("{}", err);
    if (usage->cmd != nullptr) {
      std::string path = usage->cmd->path();
      // Drops the five characters of "nolt ", since the line already says "nolt help": "nolt
      // quotations list" becomes "quotations list". The root's path is plain "nolt" and stays as
      // it is.
      if (path.starts_with("nolt ")) path.erase(0, 5);
      a.err << "usage: " << usage->cmd->usage << "\n";
      a.err << "run 'nolt help " << path << "'\n";
    }
    printHints(a, err);
    return 2;
  }
  // Through warn, as every message is: it may carry a server's text, which must not drive the
  // terminal or fake a line of its own.
  a.warn("{}", err);
  printHints(a, err);
  return exitCodeFor(err);
}

// Keeps the message and holds `err` as the cause; the added mark is what runHints looks for before
// warning about a lost answer.
Error toldAnswerLost(const Error& err) {
  return Error::withCauseAndPayload(err.message(), err, AnswerLostTold{});
}

// The payload, not the wording, makes this a usage error: fail finds it, prints the usage of `cmd`
// and returns 2. A null `cmd` leaves the usage lines out.
Error usagef(const command* cmd, std::string message) {
  return Error::withPayload(std::move(message), UsageError{cmd});
}

int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err, int inFd,
        Terminals terminals) {
  app a(out, err, inFd);
  a.outIsTerminal = terminals.out;
  a.errIsTerminal = terminals.err;
  // Held until Run returns, because found.cmd and a.cmd point into it.
  auto root = tree();
  if (args.empty()) {
    printHelp(out, *root);
    return 0;
  }
  if (args.front() == "help") {
    Found found = find(*root, args.subspan(1));
    if (!found.rest.empty()) {
      err << "nolt: no such command " << quote(joined(found.rest)) << "\n"
          << "run 'nolt' for the command list\n";
      a.hint(commandHint(*found.cmd, found.rest.front()));
      return 2;
    }
    printHelp(out, *found.cmd);
    return 0;
  }
  Found found = find(*root, args);
  // Catches a wrong first word before any flag is parsed. With "--json foo" the rest starts with a
  // flag, so the run goes on and foo is reported further down, as an argument left over under the
  // root. The test for an empty word comes first because [0] is then no character of it.
  if (found.cmd == root.get() && !found.rest.empty() &&
      (found.rest.front().empty() || found.rest.front()[0] != '-')) {
    err << "nolt: unknown command " << quote(found.rest.front()) << "\n"
        << "run 'nolt' for the command list, or 'nolt help <command>'\n";
    a.hint(commandHint(*root, found.rest.front()));
    return 2;
  }
  const command& cmd = *found.cmd;
  a.fs = std::make_unique<FlagSet>(cmd.path());
  registerGlobals(*a.fs, a);
  if (cmd.flags) cmd.flags(*a.fs);
  // Set before parsing, so that flagHint can name the command when the parse fails.
  a.cmd = &cmd;
  auto positional = parseInterspersed(*a.fs, found.rest);
  // A request for help arrives as a parse error, so it is sorted out before real failures and ends
  // with 0.
  if (!positional && is(positional.error(), errHelpRequested)) {
    printHelp(out, cmd);
    return 0;
  }
  if (!positional) return fail(a, flagHint(positional.error(), a));
  a.args = std::move(*positional);
  // Possible only after parsing, when WasSet is known. A --json given on the command line decides,
  // whatever its value; the saved setting fills in only when the flag is absent.
  if (!a.fs->WasSet("json") && a.loadConfig().json) a.asJSON = true;
  if (cmd.run) {
    if (auto st = cmd.run(a); !st) {
      // Someone who signed in and is told otherwise deserves to know their session file broke.
      if (is(st.error(), errNotSignedIn) && a.sessionErr) a.warn("{}", a.sessionErr->message());
      return fail(a, positionalHint(st.error(), a));
    }
    return 0;
  }
  // Only a group gets here, and a group takes no arguments, so a leftover word is a mistyped
  // command. A group named alone prints its help and counts as success.
  if (!a.args.empty()) {
    err << "nolt: " << quote(a.args.front()) << " is not a command under " << quote(cmd.path())
        << "\n"
        << "available: " << childNames(cmd) << "\n";
    // The names are listed just above; only a near miss is worth a line of its own.
    if (std::string near = nearestWithin2(a.args.front(), childList(cmd)); !near.empty()) {
      a.hint(fmt::format("did you mean '{}'?", near));
    }
    return 2;
  }
  printHelp(out, cmd);
  return 0;
}

}  // namespace nolt::cli
