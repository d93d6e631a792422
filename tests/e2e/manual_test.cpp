// The manual page against the program it documents: every command that `nolt help` reaches is
// in the page, with its summary, usage line and flags, and the page names nothing else. The
// page is read as man shows it, so a formatting fault that hides text fails here too.
#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "harness.h"

namespace nolt::e2e {
namespace {

struct HelpFlag {
  std::string name;
  std::string help;
};

struct HelpPage {
  std::string path;  // "nolt quotations export"
  std::string summary;
  std::string usage;             // leaves only
  std::vector<std::string> sub;  // groups only
  std::vector<HelpFlag> flags;   // leaves: their own; the root: the global flags it lists
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// "  --name   help" into its name and help.
HelpFlag flagLine(const std::string& line) {
  std::string rest = line.substr(line.find("--") + 2);
  const auto space = rest.find(' ');
  HelpFlag f{rest.substr(0, space), ""};
  if (space != std::string::npos) f.help = rest.substr(rest.find_first_not_of(' ', space));
  return f;
}

HelpPage readHelp(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"help"};
  args.insert(args.end(), words.begin(), words.end());
  Outcome o = runProgram(testing::buildDir() / "nolt", args, {});
  EXPECT_EQ(o.status, 0) << o.err;
  HelpPage page;
  page.path = "nolt";
  for (const auto& w : words)
    page.path += " " + w;
  const auto text = lines(o.out);
  if (!text.empty()) page.summary = text[0];
  enum { None, Commands, Usage, Flags, Globals } at = None;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::string& l = text[i];
    if (l == "Commands:") {
      at = Commands;
    } else if (l == "Usage:") {
      at = Usage;
    } else if (l == "Flags:") {
      at = Flags;
    } else if (l.starts_with("Global flags")) {
      at = Globals;
    } else if (l.empty()) {
      at = None;
    } else if (at == Commands) {
      page.sub.push_back(l.substr(2, l.find(' ', 2) - 2));
    } else if (at == Usage) {
      page.usage = l.substr(2);
    } else if (at == Flags || at == Globals) {
      page.flags.push_back(flagLine(l));
    }
  }
  return page;
}

// Every page `nolt help` reaches from `page` (the page of `words`), depth first. Each page costs
// a start of the program, so the pages below one command are read at the same time.
void walk(const std::vector<std::string>& words, HelpPage page, std::vector<HelpPage>& out) {
  std::vector<std::vector<std::string>> paths;
  std::vector<std::future<HelpPage>> children;
  for (const auto& child : page.sub) {
    paths.push_back(words);
    paths.back().push_back(child);
    children.push_back(std::async(std::launch::async, readHelp, paths.back()));
  }
  out.push_back(std::move(page));
  for (std::size_t i = 0; i < children.size(); ++i)
    walk(paths[i], children[i].get(), out);
}

// Runs of white space as one space, so text reads the same however man filled it.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

class Manual : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(page)) << "the build did not write " << page;
    if (!std::filesystem::exists("/usr/bin/man")) GTEST_SKIP() << "man is not installed";
  }

  // The page as man shows it: wide, neither hyphenated nor justified, so no word is split.
  Outcome shown(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"--nh", "--nj"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("-l");
    args.push_back(page.string());
    return runProgram("/usr/bin/man", args, {{"MANWIDTH", "1000"}, {"LC_ALL", "C.UTF-8"}});
  }

  const std::filesystem::path page = testing::buildDir() / "nolt.1";
};

TEST_F(Manual, ListsEveryCommandTheHelpReaches) {
  Outcome o = shown();
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string text = squeezed(o.out);
  std::vector<HelpPage> pages;
  walk({}, readHelp({}), pages);
  ASSERT_GT(pages.size(), 60u) << "the help walk found too little to judge by";

  // Sections come in the order of the walk, so each command's text ends where the next begins.
  std::vector<std::size_t> starts;
  for (const auto& p : pages) {
    const auto at = p.path == "nolt" ? 0 : text.find(" " + p.path + " " + p.summary);
    EXPECT_NE(at, std::string::npos) << "no section for '" << p.path << "' with its summary";
    starts.push_back(at == std::string::npos ? 0 : at);
  }
  std::set<std::string> commands;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const HelpPage& p = pages[i];
    SCOPED_TRACE(p.path);
    if (p.path == "nolt") {
      for (const auto& f : p.flags)
        EXPECT_NE(text.find("--" + f.name + " "), std::string::npos) << "global flag --" << f.name;
      continue;
    }
    commands.insert(p.path);
    const std::string section = text.substr(
        starts[i], i + 1 < pages.size() ? starts[i + 1] - starts[i] : std::string::npos);
    if (!p.usage.empty()) {
      EXPECT_NE(section.find("Usage: " + squeezed(p.usage)), std::string::npos) << p.usage;
    }
    for (const auto& f : p.flags) {
      const std::string help = squeezed(f.help);
      EXPECT_TRUE(section.find("--" + f.name + " value " + help) != std::string::npos ||
                  section.find("--" + f.name + " " + help) != std::string::npos)
          << "--" << f.name << " " << help;
    }
  }

  // Nothing in the page that the program does not have.
  std::istringstream source(testing::readFileOrEmpty(page));
  std::set<std::string> documented;
  for (std::string line; std::getline(source, line);) {
    if (!line.starts_with(".SS ")) continue;
    std::string name = line.substr(4);
    std::erase(name, '"');
    for (std::size_t at; (at = name.find("\\-")) != std::string::npos;)
      name.replace(at, 2, "-");
    documented.insert(name);
  }
  EXPECT_EQ(documented, commands);
}

TEST_F(Manual, FormatsWithoutWarnings) {
  Outcome o = shown({"--warnings"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  for (const char* section : {"ENVIRONMENT", "FILES", "EXIT STATUS", "NOLT_API_URL", "NOLT_TOKEN",
                              "NOLT_CA_BUNDLE", "session.json", "config.json", "0600"}) {
    EXPECT_NE(o.out.find(section), std::string::npos) << section;
  }
}

}  // namespace
}  // namespace nolt::e2e
