#include "cli/command.h"

#include <sstream>

#include <gtest/gtest.h>

#include "api/errors.h"
#include "cli/app.h"
#include "core/auth.h"
#include "testing.h"

namespace nolt::cli {
namespace {

// Holds copies of the streams' text, so it stays valid after the streams inside run are gone.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Runs with standard input from /dev/null, as a script would, never from the test's terminal.
RunResult run(std::vector<std::string> args) {
  std::ostringstream out, err;
  // Stays open until Run has returned, and is closed here so that the many calls in the table
  // tests don't pile up descriptors.
  const int devNull = testing::openNullInput();
  int status = Run(args, out, err, devNull);
  testing::closeFd(devNull);
  return {status, out.str(), err.str()};
}

TEST(Run, RootHelpListsCommandsAndFiveGlobalFlags) {
  RunResult none = run({});
  EXPECT_EQ(none.status, 0);
  EXPECT_TRUE(none.out.starts_with(
      "Nolt quotation system: quotations, clients, drafts, and the company record.\n\nCommands:\n"
      "  login       Sign in and store the session.\n"));
  // One unbroken match, so it also fixes the order: completion closes the command list and --api
  // heads the global flags.
  EXPECT_NE(none.out.find("  net         Network diagnostics for the API connection.\n"
                          "  completion  Print a shell completion script (bash, zsh or fish) for "
                          "this build.\n\n"
                          "Global flags (accepted by every command, before or after the verb):\n"
                          "  --api URL      API base URL\n"),
            std::string::npos);
  EXPECT_TRUE(none.out.ends_with(
      "  --timeout D    per-request timeout (default 60s)\n\n"
      "Run 'nolt help <command>' for one command, e.g. 'nolt help quotations export'.\n"));
  EXPECT_EQ(run({"help"}).out, none.out);
}

TEST(Run, ReportsCommandLineMistakes) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"nope"},
       2,
       "nolt: unknown command \"nope\"\n"
       "run 'nolt' for the command list, or 'nolt help <command>'\n"
       "hint: the commands are login, logout, whoami, redeem, password, profile, account, "
       "schema, version, updates, changelog, config, verify, clients, quotations, drafts, company, "
       "users, requests, backup, net, completion\n"},
      {{"quotatoins", "list"},
       2,
       "nolt: unknown command \"quotatoins\"\n"
       "run 'nolt' for the command list, or 'nolt help <command>'\n"
       "hint: did you mean 'quotations'?\n"},
      {{"quotations", "nope"},
       2,
       "nolt: \"nope\" is not a command under \"nolt quotations\"\n"
       "available: validate, preview, render, export, next-number, list, show, revisions, "
       "reopen, attach, rm\n"},
      {{"help", "quotations", "nope"},
       2,
       "nolt: no such command \"nope\"\nrun 'nolt' for the command list\n"
       "hint: the commands are validate, preview, render, export, next-number, list, show, "
       "revisions, reopen, attach, rm\n"},
      {{"help", "quotations", "lst"},
       2,
       "nolt: no such command \"lst\"\nrun 'nolt' for the command list\n"
       "hint: did you mean 'list'?\n"},
      {{"help", "quotations", "nope", "x"},
       2,
       "nolt: no such command \"nope x\"\nrun 'nolt' for the command list\n"
       "hint: the commands are validate, preview, render, export, next-number, list, show, "
       "revisions, reopen, attach, rm\n"},
      {{"quotations", "list", "--bogus"},
       1,
       "nolt: flag provided but not defined: -bogus\n"
       "hint: nolt quotations list takes --api, --customer, --insecure, --json, --limit, "
       "--quiet, --timeout, --token, --yes\n"},
      {{"quotations", "list", "--limt=3"},
       1,
       "nolt: flag provided but not defined: -limt\nhint: did you mean --limit?\n"},
      {{"drafts", "show", "--", "-5"},
       2,
       "nolt: draft id must be a positive number, got \"-5\"\n"
       "usage: nolt drafts show <id>\nrun 'nolt help drafts show'\n"},
      {{"drafts", "show"},
       2,
       "nolt: expected a draft id\nusage: nolt drafts show <id>\nrun 'nolt help drafts show'\n"},
      {{"version", "x"},
       2,
       "nolt: nolt version takes no arguments, got 1\nusage: nolt version\n"
       "run 'nolt help version'\n"},
      {{"--timeout", "soon", "version"},
       1,
       "nolt: invalid value \"soon\" for flag -timeout: parse error\n"},
      {{"drafts", "rm", "3"},
       2,
       "nolt: Delete draft 3? (pass --yes to confirm in a non-interactive run)\nusage: nolt "
       "drafts rm <id>\nrun 'nolt help drafts rm'\n"},
      {{"quotations", "rm", "3"},
       2,
       "nolt: Delete quotation 3 and all its revisions? This cannot be undone. (pass --yes to "
       "confirm in a non-interactive run)\n"
       "usage: nolt quotations rm <id>\nrun 'nolt help quotations rm'\n"},
  };
  for (const auto& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// Naming a group without a verb is a request for its help and succeeds, unlike an unknown word
// under a group, which gives 2. Here the group itself sits inside another group.
TEST(Run, GroupPrintsItsHelp) {
  RunResult r = run({"requests", "deletions"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Accounts asking to be deleted.\n\nCommands:\n"
            "  list     Show what is waiting.\n"
            "  approve  Carry the request out.\n"
            "  reject   Turn the request down, leaving things as they are.\n");
}

// The usage line writes --limit first but the flag list starts with --customer, which shows the
// sorting. The whole text is compared, so a global flag such as --json turning up here would fail
// the test.
TEST(Run, LeafHelpListsOwnFlagsSorted) {
  RunResult r = run({"help", "quotations", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "List filed quotations, newest first.\n\nUsage:\n"
            "  nolt quotations list [--limit 20] [--customer N]\n\nFlags:\n"
            "  --customer       only quotations for this client name or quote-number prefix\n"
            "  --limit          how many to show (0 for all)\n");
  // --help and -h print the same help, on standard output, and succeed.
  for (const char* flag : {"--help", "-h"}) {
    RunResult asked = run({"quotations", "list", flag});
    EXPECT_EQ(asked.status, 0) << flag;
    EXPECT_EQ(asked.out, r.out) << flag;
    EXPECT_EQ(asked.err, "") << flag;
  }
  // A command with no flags of its own prints no "Flags:" section at all.
  EXPECT_EQ(run({"help", "whoami"}).out,
            "Show who the stored session belongs to, per the server.\n\nUsage:\n  nolt whoami\n");
}

// One dash or two, "=" or a separate word, before or after the verb: each row must give the same
// JSON. Where the address is a word of its own, it has to be skipped together with --api, or it
// would be taken for a command name.
TEST(Run, GlobalFlagsMayStandAnywhere) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--json", "version"},
           {"version", "--json"},
           {"-json", "version"},
           {"--api", "http://127.0.0.1:1", "--json", "version"},
           {"--api=http://127.0.0.1:1", "version", "--json=true"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n  \"renderer\": \"pdfengine\",\n  \"version\": \"" NOLT_TEST_VERSION "\"\n}\n");
  }
}

// The walk moves flags into rest in their order and goes down the tree word by word. It ends at
// the first word that names no command, leaving that word and what follows untouched: in
// "quotations 12 list" the 12 stops it, so list is never looked up. With "-api U" only the
// two-dash spelling takes its value along, so U is the unknown word and the walk stays at the root
// with all four arguments.
TEST(Find, SetsFlagsAsideAndStopsAtTheFirstUnknownWord) {
  auto root = tree();
  const struct {
    std::vector<std::string> args;
    std::string path;
    std::vector<std::string> rest;
  } cases[] = {
      {{"--json", "quotations", "list", "--limit", "5"},
       "nolt quotations list",
       {"--json", "--limit", "5"}},
      {{"--api", "U", "quotations", "list"}, "nolt quotations list", {"--api", "U"}},
      {{"-api", "U", "quotations", "list"}, "nolt", {"-api", "U", "quotations", "list"}},
      {{"--limit=5", "quotations", "list"}, "nolt quotations list", {"--limit=5"}},
      {{"quotations", "12", "list"}, "nolt quotations", {"12", "list"}},
      {{"--", "quotations"}, "nolt", {"--", "quotations"}},
  };
  for (const auto& c : cases) {
    Found f = find(*root, c.args);
    EXPECT_EQ(f.cmd->path(), c.path);
    EXPECT_EQ(f.rest, c.rest);
  }
}

// How many words at the front belong to a flag. The answer is 2 only for a global flag written
// with two dashes whose value follows as a separate word. --limit isn't global, so it counts 1 and
// its 5 is left over; a lone "-" or "--" counts 0, like a plain word.
TEST(LeadingFlagWidth, Table) {
  const struct {
    std::vector<std::string> args;
    std::size_t want;
  } cases[] = {{{"-"}, 0},         {{"--"}, 0},           {{"word"}, 0},
               {{"-api", "U"}, 1}, {{"--api=U"}, 1},      {{"--api", "U"}, 2},
               {{"--api"}, 1},     {{"--limit", "5"}, 1}, {{"--timeout", "5s"}, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(leadingFlagWidth(c.args), c.want) << c.args[0];
}

// Parsing goes on after the positional 12, so both flags behind it are set. The first "--" ends
// flag parsing and is dropped, and the --json after it comes back as plain text.
TEST(ParseInterspersed, MixesFlagsAndPositionals) {
  bool json = false;
  int64_t rev = 0;
  FlagSet fs("x");
  fs.Bool("json", &json, false, "");
  fs.Int("revision", &rev, -1, "");
  auto pos = parseInterspersed(
      fs, std::vector<std::string>{"12", "--revision", "2", "--json", "--", "--json", "x"});
  ASSERT_TRUE(pos.has_value());
  EXPECT_EQ(*pos, (std::vector<std::string>{"12", "--json", "x"}));
  EXPECT_EQ(rev, 2);
  EXPECT_TRUE(json);
}

TEST(ExitCodeFor, ClassifiesAlongTheChain) {
  auto status = [](int code) {
    api::StatusError status;
    status.StatusCode = code;
    status.Message = "m";
    // Wrapped so that the status lies one step down the chain; a lookup that read only the
    // outermost error would miss it.
    return wrap(api::makeStatusError(status), "ctx");
  };
  // An ExitCoder payload decides its own code. Otherwise 3 means not signed in or not allowed, 4
  // not found, 5 rejected input, 6 a busy or unreachable server, and 1 the remaining cases. The
  // command line and core each have their own errNotSignedIn, and both must give 3.
  const struct {
    Error err;
    int want;
  } cases[] = {
      {Error::withPayload("x", ExitCoder{7}), 7},
      {status(401), 3},
      {status(403), 3},
      {status(404), 4},
      {status(400), 5},
      {status(422), 5},
      {status(429), 6},
      {status(503), 6},
      {status(409), 1},
      {wrap(errNotSignedIn, "whoami"), 3},
      {wrap(core::errNotSignedIn, "prepare"), 3},
      {wrap(api::makeTransportError(Error::withPayload("refused", api::NetworkError{7})), "x"), 6},
      {Error("cancelled"), 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exitCodeFor(c.err), c.want) << c.err.message();
}

// With no command attached there is no usage or "run 'nolt help ...'" line to add, but the status
// is still that of a usage error.
TEST(Fail, UsageErrorWithoutCommandPrintsOneLine) {
  std::ostringstream out, err;
  app a(out, err, 0);
  EXPECT_EQ(fail(a, usagef(nullptr, "bad API address")), 2);
  EXPECT_EQ(err.str(), "nolt: bad API address\n");
}

// Reads the number at the start and ignores what follows, so "12abc" is 12. Zero, negative numbers
// and values too big for 64 bits are refused, which leaves 0 free to mark a rejected row in the
// table.
TEST(ParseID, AcceptsLeadingNumbersOnly) {
  std::ostringstream out, err;
  app a(out, err, 0);
  const struct {
    std::string in;
    int64_t want;  // 0: rejected
  } cases[] = {{"12", 12}, {"+12", 12}, {"12abc", 12},
               {"  7", 7}, {"0", 0},    {"-3", 0},
               {"abc", 0}, {"", 0},     {"99999999999999999999", 0}};
  for (const auto& c : cases) {
    auto id = a.parseID("quotation id", c.in);
    if (c.want == 0) {
      ASSERT_FALSE(id.has_value()) << c.in;
      // The error must be a UsageError, since that kind is what makes the command end with status
      // 2.
      EXPECT_NE(as<UsageError>(id.error()), nullptr);
    } else {
      ASSERT_TRUE(id.has_value()) << c.in;
      EXPECT_EQ(*id, c.want);
    }
  }
  EXPECT_EQ(a.parseID("quotation id", "abc").error().message(),
            "quotation id must be a positive number, got \"abc\"");
}

}  // namespace
}  // namespace nolt::cli
