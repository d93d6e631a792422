// The command tree, dispatch, help screens, and the mapping of failures to exit statuses.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "util/error.h"

namespace nolt::cli {

class app;

// One node of the tree. A node with children is a group (no run, no usage); a leaf always has
// both.
struct command {
  std::string name;
  std::string summary;
  std::string usage;
  std::function<void(FlagSet&)> flags;  // registers the command's own flags; may be empty
  std::function<Status(app&)> run;      // the command's work; empty for groups
  std::vector<command> sub;
  const command* parent = nullptr;  // set by linkParents
  // Left out of help, the manual page and completion: a command the completion scripts run.
  bool hidden = false;

  // "nolt" for the root, else the parent's path, a space and the name.
  std::string path() const;
};

// Payload of an error meaning the command line is wrong (exit status 2). `cmd`, when set, is
// the command whose usage line is shown.
struct UsageError {
  const command* cmd = nullptr;
};

// Payload of an error that chooses its own exit status.
struct ExitCoder {
  int code = 1;
};

// Payload of an error whose command has said itself that the server may have done what was
// asked before the answer was lost, and how to check; the general word on that is left out.
struct AnswerLostTold {};

// `err` with AnswerLostTold, its text unchanged.
Error toldAnswerLost(const Error& err);

// The one value meaning "no credentials"; compare with is(), never by text.
extern const Error errNotSignedIn;

command leaf(std::string name, std::string summary, std::string usage,
             std::function<void(FlagSet&)> flags, std::function<Status(app&)> run);
command commandGroup(std::string name, std::string summary, std::vector<command> sub);
void linkParents(command& node, const command* parent);

// The root of a freshly built and linked tree.
std::unique_ptr<command> tree();

struct Found {
  const command* cmd;
  std::vector<std::string> rest;  // set-aside flags, then every argument not consumed
};
Found find(const command& node, std::span<const std::string> args);

// The global flags every command accepts, in ascending order of name, with their help texts.
std::vector<FlagSet::Info> globalFlags();

// How many arguments the flag at the front of `args` occupies while command words are sought.
std::size_t leadingFlagWidth(std::span<const std::string> args);

// Flags and positional arguments in any order; a lone "--" makes the rest positional.
[[nodiscard]] Result<std::vector<std::string>> parseInterspersed(FlagSet& fs,
                                                                 std::span<const std::string> args);

std::string usageLine(const command& cmd);
std::string childNames(const command& cmd);
void printHelp(std::ostream& out, const command& cmd);
void printCommandHelp(std::ostream& out, const command& cmd);

// Reports `err` once on the app's standard error and returns the exit status.
int fail(app& a, const Error& err);
int exitCodeFor(const Error& err);
// The hint lines that go with `err`, as fail() prints them after its message: for a surface
// that reports an error and goes on.
void printHints(app& a, const Error& err);

// A usage error naming `cmd` (which may be null).
Error usagef(const command* cmd, std::string message);

// Which output streams are terminals: text from elsewhere is shown there with its control
// characters escaped.
struct Terminals {
  bool out = false;
  bool err = false;
};

// Runs one command line; returns the process exit status.
int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err, int inFd = 0,
        Terminals terminals = {});

}  // namespace nolt::cli
