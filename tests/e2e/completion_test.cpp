// Shell completion as each shell runs it from the installed scripts: commands and flags from
// the command tree with their descriptions, records from the dev server with their labels, and
// files by their kind.
#include <filesystem>
#include <fstream>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "loopback.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The environment nolt has on `who`'s machine.
std::map<std::string, std::string> environment(const Machine& who) {
  return {{"HOME", who.home().string()}, {"XDG_CONFIG_HOME", (who.home() / "config").string()}};
}

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    Outcome in = signIn(staff, server, DevServer::kStaff);
    ASSERT_EQ(in.status, 0) << in.err;
    Outcome list = staff.nolt({"quotations", "list", "--limit", "0", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    quotations = json::parse(list.out)["quotations"];
    ASSERT_FALSE(quotations.empty()) << "the dev server seeds an archive";
    Outcome clients = staff.nolt({"clients", "list", "--json"});
    ASSERT_EQ(clients.status, 0) << clients.err;
    client = json::parse(clients.out)["clients"].at(0);
    fs::create_directories(staff.home() / "files" / "sub");
    for (const char* name : {"q.json", "notes.txt", "old.pdf"})
      std::ofstream(staff.home() / "files" / name) << "x";
  }

  // What bash offers for the line `words` (the last word being completed), through compgen
  // inside the installed script's function, one candidate per line.
  std::string bash(const std::string& words) const {
    const std::string drive = fmt::format(
        "PATH={}:$PATH; source {}; COMP_WORDS=({}); COMP_CWORD=$((${{#COMP_WORDS[@]}}-1)); "
        "_nolt; (( ${{#COMPREPLY[@]}} )) && printf '%s\\n' \"${{COMPREPLY[@]}}\" | LC_ALL=C sort",
        shellQuote(testing::buildDir().string()),
        shellQuote((testing::buildDir() / "completion" / "nolt.bash").string()), words);
    Outcome o = runProgram("/bin/bash", {"-c", drive}, environment(staff), "", true,
                           staff.home() / "files");
    EXPECT_EQ(o.err, "");
    return o.out;
  }

  // What fish offers for the command line `line`, as "candidate<TAB>description" lines.
  std::string fish(const Machine& who, const std::string& line) const {
    const std::string drive = fmt::format(
        "set PATH {} $PATH; source {}; complete -C {}", shellQuote(testing::buildDir().string()),
        shellQuote((testing::buildDir() / "completion" / "nolt.fish").string()), shellQuote(line));
    Outcome o = runProgram("/usr/bin/fish", {"--no-config", "-c", drive}, environment(who), "",
                           true, staff.home() / "files");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    return o.out;
  }

  // The first quotation of the archive as a completion labels it.
  std::string firstQuotation() const {
    const json& q = quotations.at(0);
    return fmt::format("{}  {}  {}", q["id"].get<int64_t>(), q["quoteNumber"].get<std::string>(),
                       q["customerName"].get<std::string>());
  }

  DevServer server;
  Machine staff;
  json quotations;
  json client;
};

TEST_F(Completion, BashCompletesCommandsFlagsRecordsAndFiles) {
  EXPECT_EQ(bash("nolt quotations ren"), "render\n");
  EXPECT_EQ(bash("nolt quotations render --wa"), "--watch\n");
  EXPECT_EQ(bash("nolt company set --currency US"), "USD\n");
  // Records come with their labels while there is a choice, and alone once there is none.
  const std::string shown = bash("nolt quotations show ''");
  EXPECT_NE(shown.find(firstQuotation() + "\n"), std::string::npos) << shown;
  // The quotation a revision or a reopened file comes from is offered the same way.
  EXPECT_EQ(bash("nolt quotations export --input q.json --revise ''"), shown);
  EXPECT_EQ(bash("nolt quotations reopen ''"), shown);
  const std::string id = std::to_string(quotations.at(0)["id"].get<int64_t>());
  std::set<std::string> sharingItsStart;
  for (const auto& q : quotations) {
    const std::string other = std::to_string(q["id"].get<int64_t>());
    if (other.starts_with(id)) sharingItsStart.insert(other);
  }
  if (sharingItsStart.size() == 1) {
    EXPECT_EQ(bash("nolt quotations revisions " + id), id + "\n");
  }
  EXPECT_NE(bash("nolt quotations next-number --client ''")
                .find(fmt::format("{}  {}\n", client["code"].get<int64_t>(),
                                  client["name"].get<std::string>())),
            std::string::npos);
  EXPECT_NE(
      bash("nolt clients rm ''")
          .find(fmt::format("{}  code {}  {}\n", client["id"].get<int64_t>(),
                            client["code"].get<int64_t>(), client["name"].get<std::string>())),
      std::string::npos);
  // The second argument of attach is a revision, not a record.
  EXPECT_EQ(bash("nolt quotations attach " + id + " ''"), "notes.txt\nold.pdf\nq.json\nsub\n");
  EXPECT_EQ(bash("nolt quotations validate --input ''"), "q.json\nsub\n");
  EXPECT_EQ(bash("nolt quotations render --input q.json --out ''"), "old.pdf\nsub\n");
}

TEST_F(Completion, ValuesPrintNothingSignedOutOrOffline) {
  Machine stranger;
  Outcome signedOut = stranger.nolt({"__complete-values", "quotations"});
  EXPECT_EQ(signedOut.status, 0);
  EXPECT_EQ(signedOut.out + signedOut.err, "");
  // A server that takes the connection and never answers: the Tab gives up after a moment.
  nolt::testing::SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  Outcome offline = staff.nolt({"__complete-values", "quotations", "--token", "t0ken", "--api",
                                fmt::format("http://127.0.0.1:{}", silent.port())});
  EXPECT_EQ(offline.status, 0);
  EXPECT_EQ(offline.out + offline.err, "");
  Outcome unknown = staff.nolt({"__complete-values", "nonesuch"});
  EXPECT_EQ(unknown.out + unknown.err, "");
  // Hidden from people: not in help, not offered by completion.
  EXPECT_EQ(staff.nolt({"help"}).out.find("__complete"), std::string::npos);
  EXPECT_EQ(bash("nolt __"), "");
  EXPECT_EQ(fish(stranger, "nolt quotations show "), "");
}

TEST_F(Completion, FishCompletesWithDescriptions) {
  EXPECT_EQ(fish(staff, "nolt quotations ren"),
            "render\tRender the PDF locally, filing nothing and using no quote number.\n");
  EXPECT_NE(fish(staff, "nolt quotations render --w")
                .find("--watch\trender again each time the input file is saved, until Ctrl-C\n"),
            std::string::npos);
  const std::string shown = fish(staff, "nolt quotations show ");
  const json& q = quotations.at(0);
  EXPECT_NE(shown.find(fmt::format("{}\t{}  {}\n", q["id"].get<int64_t>(),
                                   q["quoteNumber"].get<std::string>(),
                                   q["customerName"].get<std::string>())),
            std::string::npos)
      << shown;
  EXPECT_EQ(fish(staff, "nolt quotations export --revise "), shown);
  EXPECT_EQ(fish(staff, "nolt quotations reopen "), shown);
  EXPECT_NE(fish(staff, "nolt quotations validate --input ").find("q.json"), std::string::npos);
}

TEST_F(Completion, ZshCompletesOnTheFirstTabWithDescriptions) {
  const fs::path functions = staff.home() / "zsh-functions";
  fs::create_directories(functions);
  // Installed as the package installs it: the script under the autoloaded name.
  fs::copy_file(testing::buildDir() / "completion" / "nolt.zsh", functions / "_nolt");
  const json& q = quotations.at(0);
  const std::vector<std::string> steps = {
      // A fresh shell's first Tab completes the command word.
      "nolt quotations ren\t\x18\x02",
      "BUFFER<nolt quotations render >",
      // A choice lists the commands with their summaries...
      "nolt quotations \t",
      "Render the PDF locally, filing nothing",
      // ...the flags with their help...
      "nolt quotations render --\t",
      "render again each time the input file is saved",
      // ...and the server's records with their labels.
      "nolt quotations show \t",
      q["quoteNumber"].get<std::string>(),
      "nolt quotations export --revise \t",
      q["quoteNumber"].get<std::string>(),
      "nolt quotations render --input \t",
      "q.json",
  };
  std::vector<std::string> args = {
      "-f", (testing::sourceDir() / "tests" / "e2e" / "complete.zsh").string(), functions.string(),
      testing::buildDir().string()};
  args.insert(args.end(), steps.begin(), steps.end());
  Outcome o =
      runProgram("/usr/bin/zsh", args, environment(staff), "", true, staff.home() / "files");
  for (std::size_t i = 1; i < steps.size(); i += 2)
    EXPECT_NE(o.out.find("found: " + steps[i] + "\n"), std::string::npos) << o.out << o.err;
}

}  // namespace
}  // namespace nolt::e2e
