// `nolt completion bash|zsh|fish`: shell completion scripts written from the command tree
// itself, so a new command or flag completes as soon as it exists.

#include <functional>
#include <set>

#include <fmt/format.h>

#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "util/quote.h"
#include "vocab/currency.h"

namespace nolt::cli {
namespace {

struct Node {
  std::string path;  // "nolt quotations export"
  const command* cmd;
  std::vector<FlagSet::Info> flags;  // the command's own
};

std::vector<Node> walk(const command& root) {
  std::vector<Node> out;
  std::function<void(const command&)> visit = [&](const command& c) {
    Node n{c.path(), &c, {}};
    if (c.flags) {
      FlagSet scratch(c.path());
      c.flags(scratch);
      n.flags = scratch.Flags();
    }
    out.push_back(std::move(n));
    for (const auto& child : c.sub)
      visit(child);
  };
  visit(root);
  return out;
}

std::string joinedWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

std::string currencyCodes() {
  return joinedWords(vocab::currency::Codes());
}

// Every flag that takes a value, under any command: its next word is not a command word.
std::string valueFlags(const std::vector<Node>& nodes, const std::vector<FlagSet::Info>& globals) {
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
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string bashScript(const std::vector<Node>& nodes, const std::vector<FlagSet::Info>& globals) {
  std::string children, flags;
  for (const auto& n : nodes) {
    std::vector<std::string> words;
    for (const auto& c : n.cmd->sub)
      words.push_back(c.name);
    if (!words.empty())
      children += fmt::format("    {}) echo {} ;;\n", shQuote(n.path), shQuote(joinedWords(words)));
    words.clear();
    for (const auto& f : n.flags)
      words.push_back("--" + f.name);
    if (!words.empty())
      flags += fmt::format("    {}) echo {} ;;\n", shQuote(n.path), shQuote(joinedWords(words)));
  }
  std::vector<std::string> globalWords;
  for (const auto& g : globals)
    globalWords.push_back("--" + g.name);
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
_nolt() {{
  local cur="${{COMP_WORDS[COMP_CWORD]}}" prev="" path="nolt" i w name skip=0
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
    if [[ " $(_nolt_children "$path") " == *" $w "* ]]; then path="$path $w"; fi
  done
  COMPREPLY=()
  name="${{prev#-}}"; name="${{name#-}}"
  if [[ $prev == -* && $prev != *=* && $valueflags == *" $name "* ]] && (( skip )); then
    if [[ $name == currency ]]; then
      COMPREPLY=( $(compgen -W {codes} -- "$cur") )
    else
      COMPREPLY=( $(compgen -f -- "$cur") )
    fi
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
  else
    COMPREPLY=( $(compgen -f -- "$cur") )
  fi
  return 0
}}
complete -o filenames -F _nolt nolt
)SH",
      fmt::arg("children", children), fmt::arg("flags", flags),
      fmt::arg("globals", shQuote(joinedWords(globalWords))),
      fmt::arg("valueflags", valueFlags(nodes, globals)),
      fmt::arg("codes", shQuote(currencyCodes())));
}

// zsh runs the bash script through its own bash-completion layer, so both shells complete
// from the same generated tables.
std::string zshScript(const std::vector<Node>& nodes, const std::vector<FlagSet::Info>& globals) {
  return "#compdef nolt\n# zsh completion for nolt, written by 'nolt completion zsh'.\n"
         "autoload -U +X bashcompinit && bashcompinit\n" +
         bashScript(nodes, globals);
}

std::string fishScript(const std::vector<Node>& nodes, const std::vector<FlagSet::Info>& globals) {
  std::string out = fmt::format(
      R"FISH(# fish completion for nolt, written by 'nolt completion fish'.
function __nolt_children
    switch $argv[1]
{children}    end
end
function __nolt_path
    set -l words (commandline -opc)
    set -e words[1]
    set -l path nolt
    set -l skip 0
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
        end
    end
    echo $path
end
function __nolt_at
    test (__nolt_path) = "$argv[1]"
end
complete -c nolt -f
)FISH",
      fmt::arg("children",
               [&] {
                 std::string cases;
                 for (const auto& n : nodes) {
                   if (n.cmd->sub.empty()) continue;
                   std::vector<std::string> words;
                   for (const auto& c : n.cmd->sub)
                     words.push_back(c.name);
                   cases += fmt::format("        case {}\n            echo {}\n", fishQuote(n.path),
                                        joinedWords(words));
                 }
                 return cases;
               }()),
      fmt::arg("valueflags", valueFlags(nodes, globals)));
  for (const auto& g : globals) {
    out += fmt::format("complete -c nolt -l {}{} -d {}\n", g.name, g.isBool ? "" : " -r",
                       fishQuote(g.help));
  }
  for (const auto& n : nodes) {
    const std::string at = fishQuote("__nolt_at " + shQuote(n.path));
    for (const auto& c : n.cmd->sub) {
      out += fmt::format("complete -c nolt -n {} -a {} -d {}\n", at, c.name, fishQuote(c.summary));
    }
    for (const auto& f : n.flags) {
      std::string values;
      if (f.name == "currency") {
        values = " -a " + fishQuote(currencyCodes());
      } else if (!f.isBool) {
        values = " -F";
      }
      out += fmt::format("complete -c nolt -n {} -l {}{}{} -d {}\n", at, f.name,
                         f.isBool ? "" : " -r", values, fishQuote(f.help));
    }
  }
  return out;
}

Status runCompletion(app& a) {
  if (auto st = a.requireArgs(1, "a shell: bash, zsh or fish"); !st) return st;
  const std::string& shell = a.args[0];
  const command* root = a.cmd;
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

}  // namespace

std::vector<command> completionCommands() {
  std::vector<command> out;
  out.push_back(leaf("completion",
                     "Print a shell completion script (bash, zsh or fish) for this build.",
                     "nolt completion bash|zsh|fish", nullptr, runCompletion));
  return out;
}

}  // namespace nolt::cli
