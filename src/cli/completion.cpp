// `nolt completion bash|zsh|fish`: shell completion scripts written from the command tree
// itself, so a new command or flag completes as soon as it exists.

#include <chrono>
#include <functional>
#include <initializer_list>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "api/client.h"
#include "api/records.h"
#include "cli/answerfields.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/display.h"
#include "util/quote.h"
#include "vocab/currency.h"

namespace nolt::cli {
namespace {

// One command of the tree as the script builders see it. cmd points into the live tree and doesn't
// own it, so a Node is good only while that tree stays in place.
struct Node {
  std::string path;  // "nolt quotations export"
  const command* cmd;
  std::vector<FlagSet::Info> flags;  // the command's own
};

// Lists the tree parent first, skipping each hidden command together with everything under it. The
// root itself is taken without a look at its hidden mark. All three script builders work from this
// one list.
std::vector<Node> walk(const command& root) {
  std::vector<Node> out;
  // A std::function, since a lambda has no name of its own to recurse through. It captures itself
  // by reference and so mustn't outlive this call.
  std::function<void(const command&)> visit = [&](const command& c) {
    Node n{c.path(), &c, {}};
    if (c.flags) {
      // Flags exist only once a command's declaring function has run, so it runs here against a
      // throwaway set that parses nothing and is read back by name order. Declaring also writes
      // each default to its bound variable, so walk shouldn't run where those variables already
      // hold parsed values that are still needed.
      FlagSet scratch(c.path());
      c.flags(scratch);
      n.flags = scratch.Flags();
    }
    out.push_back(std::move(n));
    for (const auto& child : c.sub)
      if (!child.hidden) visit(child);
  };
  visit(root);
  return out;
}

// Nothing is escaped here, so a word holding a space would read as two in the scripts. No words
// give an empty string.
std::string joinedWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// One space-separated list for all three shells: bash and fish get it quoted and split it
// themselves, while zsh gets it bare inside an array, where each code becomes an element.
std::string currencyCodes() {
  return joinedWords(vocab::currency::Codes());
}

// Every flag that takes a value, under any command: its next word is not a command word.
std::string valueFlags(const std::vector<Node>& nodes, const std::vector<FlagSet::Info>& globals) {
  // The set drops repeats. The scripts look a name up without its command, so a name counts as
  // value-taking everywhere once a single command declares it that way.
  std::set<std::string> names;
  for (const auto& g : globals)
    if (!g.isBool) names.insert(g.name);
  for (const auto& n : nodes)
    for (const auto& f : n.flags)
      if (!f.isBool) names.insert(f.name);
  return joinedWords(std::vector<std::string>(names.begin(), names.end()));
}

// Text between single quotes for a POSIX shell.
std::string shQuote(std::string_view text) {
  // A quote can't be escaped inside single quotes, so the string is closed, an escaped quote added
  // and the string opened again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Text between single quotes for fish, where a backslash and a quote are escaped.
std::string fishQuote(std::string_view text) {
  // Here the quote stays inside the string: it's becomes 'it\'s'. The backslash needs the same
  // care, or it would escape whatever follows it.
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// What the value of a flag is, where it is more than a file name.
enum class Kind { file, json, pdf, currency, clientCode, quotation };

// The flag name alone decides, apart from "out", which means a PDF only under render and export of
// quotations. A new flag that takes something else needs a case here, or it completes as a file
// name.
Kind flagKind(const std::string& path, const std::string& flag) {
  if (flag == "input") return Kind::json;
  if (flag == "pdf") return Kind::pdf;
  if (flag == "out" && (path == "nolt quotations render" || path == "nolt quotations export")) {
    return Kind::pdf;
  }
  if (flag == "currency") return Kind::currency;
  if (flag == "client") return Kind::clientCode;
  if (flag == "revise") return Kind::quotation;
  return Kind::file;
}

// The commands whose first argument is one of the server's records, and which records: the
// kind the hidden values command takes.
constexpr std::pair<std::string_view, std::string_view> kRecordArguments[] = {
    {"nolt quotations show", "quotations"},
    {"nolt quotations revisions", "quotations"},
    {"nolt quotations attach", "quotations"},
    {"nolt quotations rm", "quotations"},
    {"nolt quotations reopen", "quotations"},
    {"nolt drafts show", "drafts"},
    {"nolt drafts rm", "drafts"},
    {"nolt clients edit", "clients"},
    {"nolt clients rm", "clients"},
};

// Each flag under each command whose value completes as something other than a file, as
// "<command path> --<flag>" with its kind.
std::vector<std::pair<std::string, Kind>> valueKinds(const std::vector<Node>& nodes) {
  // Covers the commands' own flags only. A global flag that takes a value therefore gets no arm
  // and falls to the file name default of the bash and zsh scripts.
  std::vector<std::pair<std::string, Kind>> out;
  for (const auto& n : nodes)
    for (const auto& f : n.flags)
      if (!f.isBool && flagKind(n.path, f.name) != Kind::file) {
        // The key is compared as one string with what the script puts together from the line, for
        // instance "nolt quotations render --out". The scripts strip the typed dashes and add two,
        // so -out finds the same arm.
        out.emplace_back(n.path + " --" + f.name, flagKind(n.path, f.name));
      }
  return out;
}

// Uses the same hidden test as walk, so each name offered as a subcommand also has a Node of its
// own. The pointers lead into c.sub.
std::vector<const command*> shownChildren(const command& c) {
  std::vector<const command*> out;
  for (const auto& child : c.sub)
    if (!child.hidden) out.push_back(&child);
  return out;
}

// The case arms, one per command with records for its first argument, that run `action` with
// the kind of record.
std::string recordCases(std::string_view indent,
                        const std::function<std::string(std::string_view)>& action) {
  std::string out;
  // The table's paths are plain text that must equal path() of the command. Nothing checks them
  // against the tree: after a rename the arm would never match, and the argument would complete as
  // a file name.
  for (const auto& [path, kind] : kRecordArguments)
    out += fmt::format("{}{}) {} ;;\n", indent, shQuote(path), action(kind));
  return out;
}

// Builds the case arms first, then drops them into a fixed script. A command with no children gets
// no arm, so _nolt_children prints nothing for it, and that emptiness is how the script knows to
// move on from subcommands to arguments.
std::string bashScript(const std::vector<Node>& nodes, const std::vector<FlagSet::Info>& globals) {
  std::string children, flags;
  for (const auto& n : nodes) {
    std::vector<std::string> words;
    for (const command* c : shownChildren(*n.cmd))
      words.push_back(c->name);
    if (!words.empty())
      children += fmt::format("    {}) echo {} ;;\n", shQuote(n.path), shQuote(joinedWords(words)));
    // The list is used again for the flags; without this the flags arm would offer the subcommands
    // too.
    words.clear();
    for (const auto& f : n.flags)
      words.push_back("--" + f.name);
    if (!words.empty())
      flags += fmt::format("    {}) echo {} ;;\n", shQuote(n.path), shQuote(joinedWords(words)));
  }
  std::vector<std::string> globalWords;
  for (const auto& g : globals)
    globalWords.push_back("--" + g.name);
  std::string valueCases;
  for (const auto& [at, kind] : valueKinds(nodes)) {
    std::string action;
    switch (kind) {
      case Kind::json:
        action = "_nolt_files json";
        break;
      case Kind::pdf:
        action = "_nolt_files pdf";
        break;
      case Kind::currency:
        action =
            fmt::format("COMPREPLY=( $(compgen -W {} -- \"$cur\") )", shQuote(currencyCodes()));
        break;
      case Kind::clientCode:
        action = "_nolt_values client-codes";
        break;
      case Kind::quotation:
        action = "_nolt_values quotations";
        break;
      // valueKinds has already left plain files out, so this case isn't reached; it is here so the
      // switch names each Kind.
      case Kind::file:
        break;
    }
    valueCases += fmt::format("      {}) {} ;;\n", shQuote(at), action);
  }
  // The template doubles each brace meant for the shell, while inserted text isn't scanned again
  // and may hold single ones. The script replays the words before the cursor: a child's name
  // extends path, a value flag sets skip so its value is passed over, and any other word raises
  // args. For "nolt quotations show " path ends as "nolt quotations show" with args 0, so
  // quotations are offered; after "nolt quotations show 12 " args is 1 and file names are. Blanks
  // around valueflags make the match whole-word, so "in" doesn't match "input".
  return fmt::format(
      R"SH(# bash completion for nolt, written by 'nolt completion bash'.
_nolt_children() {{
  case "$1" in
{children}  esac
}}
_nolt_flags() {{
  case "$1" in
{flags}  esac
  echo {globals}
}}
# The server's records of one kind whose value starts with $cur, each shown with its label when
# there is a choice; nothing when offline or signed out.
_nolt_values() {{
  local line value matches=()
  while IFS= read -r line; do
    value="${{line%%$'\t'*}}"
    [[ $value == "$cur"* ]] && matches+=("$value  ${{line#*$'\t'}}")
  done < <(command "${{COMP_WORDS[0]}}" __complete-values "$1" 2>/dev/null)
  if (( ${{#matches[@]}} == 1 )); then
    COMPREPLY=( "${{matches[0]%%  *}}" )
  else
    COMPREPLY=( "${{matches[@]}}" )
  fi
}}
# Folders, and the files ending in .$1.
_nolt_files() {{
  local IFS=$'\n'
  COMPREPLY=( $(compgen -d -- "$cur") $(compgen -f -X "!*.$1" -- "$cur") )
}}
_nolt() {{
  local cur="${{COMP_WORDS[COMP_CWORD]}}" prev="" path="nolt" i w name skip=0 args=0
  local valueflags=" {valueflags} "
  (( COMP_CWORD > 0 )) && prev="${{COMP_WORDS[COMP_CWORD-1]}}"
  for (( i = 1; i < COMP_CWORD; i++ )); do
    w="${{COMP_WORDS[i]}}"
    if (( skip )); then skip=0; continue; fi
    case "$w" in
      --) break ;;
      -*=*) continue ;;
      -*) name="${{w#-}}"; name="${{name#-}}"
          [[ $valueflags == *" $name "* ]] && skip=1; continue ;;
    esac
    [[ $path == nolt && $w == help ]] && continue
    if [[ " $(_nolt_children "$path") " == *" $w "* ]]; then path="$path $w"; else (( args++ )); fi
  done
  COMPREPLY=()
  name="${{prev#-}}"; name="${{name#-}}"
  if [[ $prev == -* && $prev != *=* && $valueflags == *" $name "* ]] && (( skip )); then
    case "$path --$name" in
{valuecases}      *) COMPREPLY=( $(compgen -f -- "$cur") ) ;;
    esac
    return 0
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=( $(compgen -W "$(_nolt_flags "$path")" -- "$cur") )
    return 0
  fi
  local sub
  sub="$(_nolt_children "$path")"
  if [[ -n $sub ]]; then
    COMPREPLY=( $(compgen -W "$sub" -- "$cur") )
    return 0
  fi
  if (( args == 0 )); then
    case "$path" in
{recordcases}    esac
  fi
  COMPREPLY=( $(compgen -f -- "$cur") )
  return 0
}}
complete -o filenames -F _nolt nolt
)SH",
      fmt::arg("children", children), fmt::arg("flags", flags),
      fmt::arg("globals", shQuote(joinedWords(globalWords))),
      fmt::arg("valueflags", valueFlags(nodes, globals)), fmt::arg("valuecases", valueCases),
      fmt::arg("recordcases", recordCases("      ", [](std::string_view kind) {
                 // The return matters: the script's next step after this case sets COMPREPLY to
                 // file names and would replace the records.
                 return fmt::format("_nolt_values {}; return 0", kind);
               })));
}

// A "value:description" entry of zsh's _describe, in single quotes; a colon in the value
// would end it early and is escaped.
std::string zshEntry(std::string_view value, std::string_view description) {
  // Escaping comes before quoting, as zsh removes the quotes first and _describe then looks for
  // the colon. A value a:b with description c gives 'a\:b:c'. The description stays as it is,
  // because only the first unescaped colon separates.
  std::string escaped;
  for (char c : value) {
    if (c == ':' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return shQuote(escaped + ":" + std::string(description));
}

// A native zsh script: commands with their summaries, flags with their help. Installed as the
// autoloaded _nolt it runs as the completion function itself, so the first Tab completes;
// sourced, it registers itself.
std::string zshScript(const std::vector<Node>& nodes, const std::vector<FlagSet::Info>& globals) {
  // Works like bashScript, but the arms fill the array reply instead of printing words, since each
  // entry carries a description with blanks in it. Each entry is quoted on its own so that it
  // stays one element.
  std::string children, flags;
  for (const auto& n : nodes) {
    std::string entries;
    for (const command* c : shownChildren(*n.cmd))
      entries += "\n      " + zshEntry(c->name, c->summary);
    if (!entries.empty())
      children += fmt::format("    {}) reply=({}\n    ) ;;\n", shQuote(n.path), entries);
    // Starts the flags afresh, so the subcommand entries don't turn up among them.
    entries.clear();
    for (const auto& f : n.flags)
      entries += "\n      " + zshEntry("--" + f.name, f.help);
    if (!entries.empty())
      flags += fmt::format("    {}) reply=({}\n    ) ;;\n", shQuote(n.path), entries);
  }
  std::string globalEntries;
  for (const auto& g : globals)
    globalEntries += "\n    " + zshEntry("--" + g.name, g.help);
  std::string valueCases;
  for (const auto& [at, kind] : valueKinds(nodes)) {
    std::string action;
    switch (kind) {
      case Kind::json:
        // The (-.) qualifier keeps regular files and links that lead to one.
        action = "_files -g '*.json(-.)'";
        break;
      case Kind::pdf:
        action = "_files -g '*.pdf(-.)'";
        break;
      case Kind::currency:
        action = fmt::format("local -a codes; codes=({}); compadd -a codes", currencyCodes());
        break;
      case Kind::clientCode:
        action = "_nolt_values client-codes 'client code'";
        break;
      case Kind::quotation:
        action = "_nolt_values quotations quotation";
        break;
      case Kind::file:
        break;
    }
    valueCases += fmt::format("    {}) {} ;;\n", shQuote(at), action);
  }
  // The #compdef line must be the very first of the output, as zsh's completion system reads it
  // there to bind an autoloaded file; a line break after the opening parenthesis would lose it.
  // The walk over the words matches the bash one, but starts at 2 because zsh counts array
  // elements from 1 and the program's name is the first.
  return fmt::format(
      R"ZSH(#compdef nolt
# zsh completion for nolt, written by 'nolt completion zsh'.

# The subcommands of a command, as "name:summary" in reply.
_nolt_children() {{
  reply=()
  case $1 in
{children}  esac
}}
# The flags of a command, its own and the global ones, as "--name:help" in reply.
_nolt_flags() {{
  reply=()
  case $1 in
{flags}  esac
  reply+=({globals}
  )
}}
# The server's records of one kind with their labels; nothing when offline or signed out.
_nolt_values() {{
  local line
  local -a records
  for line in ${{(f)"$(command $words[1] __complete-values $1 2>/dev/null)"}}; do
    records+=("${{line%%$'\t'*}}:${{line#*$'\t'}}")
  done
  (( $#records )) && _describe -t records $2 records
}}
# The value of a flag: "$1" is the command and the flag.
_nolt_flag_value() {{
  case $1 in
{valuecases}    *) _files ;;
  esac
}}
_nolt() {{
  local at=nolt w name i skip=0 args=0
  local valueflags=" {valueflags} "
  local -a reply
  for (( i = 2; i < CURRENT; i++ )); do
    w=$words[i]
    if (( skip )); then skip=0; continue; fi
    case $w in
      --) break ;;
      -*=*) continue ;;
      -*) name=${{w##-#}}
          [[ $valueflags == *" $name "* ]] && skip=1; continue ;;
    esac
    [[ $at == nolt && $w == help ]] && continue
    _nolt_children $at
    if (( ${{reply[(I)${{(b)w}}:*]}} )); then at="$at $w"; else (( args++ )); fi
  done
  if (( skip )); then
    _nolt_flag_value "$at --${{words[CURRENT-1]##-#}}"
    return
  fi
  if [[ $PREFIX == -* ]]; then
    _nolt_flags $at
    _describe -t flags flag reply
    return
  fi
  _nolt_children $at
  if (( $#reply )); then
    _describe -t commands command reply
    return
  fi
  if (( args == 0 )); then
    case $at in
{recordcases}    esac
  fi
  _files
}}

if [[ $funcstack[1] == _nolt ]]; then
  _nolt "$@"
else
  compdef _nolt nolt
fi
)ZSH",
      fmt::arg("children", children), fmt::arg("flags", flags), fmt::arg("globals", globalEntries),
      fmt::arg("valueflags", valueFlags(nodes, globals)), fmt::arg("valuecases", valueCases),
      fmt::arg("recordcases", recordCases("      ", [](std::string_view kind) {
                 // Returns so that _files isn't run after the records. The second argument is the
                 // heading for the list, made by dropping the kind's last letter: quotations gives
                 // 'quotation'. A new kind should therefore be a plural in plain s.
                 return fmt::format("_nolt_values {} {}; return", kind,
                                    shQuote(kind.substr(0, kind.size() - 1)));
               })));
}

// Fish takes declarations, not one completion function: the helper functions come first, then a
// complete line for each global flag, subcommand, command flag and record argument. Each line but
// those of the global flags carries a condition that compares __nolt_path with its command.
std::string fishScript(const std::vector<Node>& nodes, const std::vector<FlagSet::Info>& globals) {
  std::string out = fmt::format(
      R"FISH(# fish completion for nolt, written by 'nolt completion fish'.
function __nolt_children
    switch $argv[1]
{children}    end
end
# The command the line names so far; how many arguments follow it goes to __nolt_args.
function __nolt_path
    set -l words (commandline -opc)
    set -e words[1]
    set -l path nolt
    set -l skip 0
    set -g __nolt_args 0
    set -l valueflags {valueflags}
    for w in $words
        if test $skip -eq 1
            set skip 0
            continue
        end
        switch $w
            case '--'
                break
            case '-*=*'
                continue
            case '-*'
                if contains -- (string replace -r '^-+' '' -- $w) $valueflags
                    set skip 1
                end
                continue
        end
        if test "$path" = nolt -a "$w" = help
            continue
        end
        if contains -- $w (__nolt_children $path | string split ' ')
            set path "$path $w"
        else
            set __nolt_args (math $__nolt_args + 1)
        end
    end
    echo $path
end
function __nolt_at
    test (__nolt_path) = "$argv[1]"
end
function __nolt_first_argument_of
    __nolt_at $argv[1]; and test $__nolt_args -eq 0
end
# The server's records of one kind, "value<tab>label"; nothing when offline or signed out.
function __nolt_values
    set -l program (commandline -opc)[1]
    command $program __complete-values $argv[1] 2>/dev/null
end
# Folders, and the files ending in .$argv[1].
function __nolt_files
    set -l token (commandline -ct)
    for f in $token*
        if test -d $f
            echo $f/
        else if string match -q -- "*.$argv[1]" $f
            echo $f
        end
    end
end
complete -c nolt -f
)FISH",
      fmt::arg("children",
               [&] {
                 std::string cases;
                 for (const auto& n : nodes) {
                   std::vector<std::string> words;
                   for (const command* c : shownChildren(*n.cmd))
                     words.push_back(c->name);
                   // Without an arm __nolt_children prints nothing, so __nolt_path finds no child
                   // to match and counts the next word as an argument.
                   if (words.empty()) continue;
                   cases += fmt::format("        case {}\n            echo {}\n", fishQuote(n.path),
                                        joinedWords(words));
                 }
                 return cases;
               }()),
      fmt::arg("valueflags", valueFlags(nodes, globals)));
  for (const auto& g : globals) {
    // No -n condition, so these are offered after any command. -r tells fish that the flag needs a
    // value.
    out += fmt::format("complete -c nolt -l {}{} -d {}\n", g.name, g.isBool ? "" : " -r",
                       fishQuote(g.help));
  }
  for (const auto& n : nodes) {
    // Quoted twice: the inner quotes keep the path one argument when fish runs the condition, the
    // outer ones make the condition one argument of complete. For "nolt quotations" this gives
    // '__nolt_at \'nolt quotations\''.
    const std::string at = fishQuote("__nolt_at " + shQuote(n.path));
    for (const command* c : shownChildren(*n.cmd)) {
      out +=
          fmt::format("complete -c nolt -n {} -a {} -d {}\n", at, c->name, fishQuote(c->summary));
    }
    for (const auto& f : n.flags) {
      // Stays empty for a switch, so fish doesn't take the word after it as its value.
      std::string values;
      if (!f.isBool) {
        switch (flagKind(n.path, f.name)) {
          case Kind::json:
            values = " -x -a '(__nolt_files json)'";
            break;
          case Kind::pdf:
            values = " -x -a '(__nolt_files pdf)'";
            break;
          case Kind::currency:
            values = " -x -a " + fishQuote(currencyCodes());
            break;
          case Kind::clientCode:
            values = " -x -a '(__nolt_values client-codes)'";
            break;
          case Kind::quotation:
            values = " -x -a '(__nolt_values quotations)'";
            break;
          case Kind::file:
            // The fixed part of the script ends by turning file names off for nolt; -F turns them
            // on again for this one value.
            values = " -r -F";
            break;
        }
      }
      // -x: these values and nothing else; -r -F: any file.
      out += fmt::format("complete -c nolt -n {} -l {}{} -d {}\n", at, f.name, values,
                         fishQuote(f.help));
    }
  }
  for (const auto& [path, kind] : kRecordArguments) {
    // The helper calls __nolt_at before it reads __nolt_args, because that call runs __nolt_path,
    // which sets the count. Fish runs command substitutions without a subshell, so the global set
    // there is still visible afterwards.
    out += fmt::format("complete -c nolt -n {} -a {}\n",
                       fishQuote("__nolt_first_argument_of " + shQuote(path)),
                       fishQuote(fmt::format("(__nolt_values {})", kind)));
  }
  return out;
}

// Finds the root of the command tree, lists it and hands the list to the builder for the shell
// named. The script is complete before anything is written, so an unknown shell gives a usage
// error and no partial output.
Status runCompletion(app& a) {
  if (auto st = a.requireArgs(1, "a shell: bash, zsh or fish"); !st) return st;
  // Valid only after requireArgs has passed, since args could be empty before it.
  const std::string& shell = a.args[0];
  const command* root = a.cmd;
  // The scripts cover the whole program, so this climbs from the completion command to the top;
  // walk then comes down again.
  while (root->parent != nullptr)
    root = root->parent;
  const std::vector<Node> nodes = walk(*root);
  // The running command declares only the global flags, which every command accepts.
  const std::vector<FlagSet::Info> globals = a.fs->Flags();
  std::string script;
  if (shell == "bash") {
    script = bashScript(nodes, globals);
  } else if (shell == "zsh") {
    script = zshScript(nodes, globals);
  } else if (shell == "fish") {
    script = fishScript(nodes, globals);
  } else {
    return failure(
        usagef(a.cmd, fmt::format("the shell must be bash, zsh or fish, got {}", quote(shell))));
  }
  return a.writeAll(script);
}

// One record as a completion offers it: the value typed and the label shown beside it.
struct Offer {
  // What gets typed on the line: the record's ID, or the client's code for client-codes.
  int64_t value = 0;
  std::string label;
};

// The label as one short line of the server's texts, which may hold anything; the empty ones
// left out.
std::string offerLabel(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    // Shortened first, then made visible, so the cut can't fall inside an escape; the escapes may
    // take the result past 40 characters. Shortening also folds white space, which keeps tabs and
    // line breaks out of the line format of runCompleteValues.
    const std::string shown = visible(truncate(part, 40));
    if (shown.empty()) continue;
    if (!out.empty()) out += "  ";
    out += shown;
  }
  return out;
}

// Any kind other than quotations and drafts is treated as clients, so the caller has to check the
// kind first. An answer without any rows gives an empty list, not a failure.
Result<std::vector<Offer>> fetchOffers(api::Client& c, std::string_view kind) {
  using api::clientFrom;
  using api::draftFrom;
  using api::listField;
  using nlohmann::json;
  std::vector<Offer> out;
  json answer;
  if (kind == "quotations") {
    if (auto st = c.Get("/v1/quotations", &answer); !st) return failure(st.error());
    auto rows = listField(answer, "quotations", "quotation list");
    if (!rows) return failure(rows.error());
    // The archive lists each revision; a quotation is offered once, by its newest row.
    std::set<int64_t> seen;
    for (const auto& row : *rows) {
      auto q = readShown<api::QuotationSummary>(row);
      // The first row of each ID is kept, which is the newest only as long as the server lists
      // newest first: IDs 7, 7, 3 give offers for 7 and 3. A row that can't be read is passed over
      // here, whereas a bad draft or client row fails the whole list.
      if (!q || q->ID <= 0 || !seen.insert(q->ID).second) continue;
      out.push_back({q->ID, offerLabel({q->QuoteNumber, q->CustomerName})});
    }
  } else if (kind == "drafts") {
    if (auto st = c.Get("/v1/drafts", &answer); !st) return failure(st.error());
    auto rows = listField(answer, "drafts", "draft list");
    if (!rows) return failure(rows.error());
    for (const auto& row : *rows) {
      auto d = draftFrom(row);
      if (!d) return failure(d.error());
      // A draft without a label is shown by its subject.
      out.push_back(
          {d->ID, offerLabel({d->Label.empty() ? d->Subject : d->Label, d->CustomerName})});
    }
  } else {
    if (auto st = c.Get("/v1/clients", &answer); !st) return failure(st.error());
    auto rows = listField(answer, "clients", "client list");
    if (!rows) return failure(rows.error());
    for (const auto& row : *rows) {
      auto cl = clientFrom(row);
      if (!cl) return failure(cl.error());
      if (kind == "client-codes") {
        // The --client flag takes a code, while clients edit and rm take an ID. A client with ID 4
        // and code 120 is offered as 120 here, and as 4 labelled "code 120" and the name below.
        out.push_back({cl->Code, offerLabel({cl->Name})});
      } else {
        out.push_back({cl->ID, offerLabel({fmt::format("code {}", cl->Code), cl->Name})});
      }
    }
  }
  return out;
}

// A Tab waits on this, so the server gets a short time and every failure (signed out, offline,
// a refusal, an answer of the wrong shape) prints nothing: an error would land in the middle of
// the command line being typed.
Status runCompleteValues(app& a) {
  // An empty Status counts as success, so a wrong call prints nothing and the shell just has no
  // offers.
  if (a.args.size() != 1) return {};
  const std::string& kind = a.args[0];
  // Checked before any request is made. A kind added to kRecordArguments or to a script has to be
  // added here and in fetchOffers as well, or its completion stays empty without a word.
  if (kind != "quotations" && kind != "drafts" && kind != "clients" && kind != "client-codes") {
    return {};
  }
  a.timeout = std::chrono::seconds(2);
  auto c = a.client();
  if (!c) return {};
  auto offers = fetchOffers(**c, kind);
  if (!offers) return {};
  std::string text;
  for (const auto& o : *offers)
    text += fmt::format("{}\t{}\n", o.value, o.label);
  return a.writeAll(text);
}

}  // namespace

std::vector<command> completionCommands() {
  std::vector<command> out;
  out.push_back(leaf("completion",
                     "Print a shell completion script (bash, zsh or fish) for this build.",
                     "nolt completion bash|zsh|fish", nullptr, runCompletion));
  // The name is written out in all three script templates, and scripts users have already
  // installed call it too, so renaming it stops their record completion.
  command values = leaf("__complete-values", "The server's records for a completion script.",
                        "nolt __complete-values quotations|drafts|clients|client-codes", nullptr,
                        runCompleteValues);
  // Keeps the command out of walk and so out of the scripts' own offers; the scripts still call it
  // by name.
  values.hidden = true;
  out.push_back(std::move(values));
  return out;
}

}  // namespace nolt::cli
