// The input file at its edges, through the real command line and the dev server: what is
// refused before anything is filed or laid out, and what the user is told about the amounts the
// file holds and about mistakes made during a watch.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "running.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class InputEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    ASSERT_EQ(signIn(staff, server, DevServer::kStaff).status, 0);
    ASSERT_EQ(signIn(admin, server, DevServer::kAdmin).status, 0);
    Outcome schema = staff.nolt({"schema"});
    ASSERT_EQ(schema.status, 0);
    example = exampleOf(schema.out);
    write("q.json", example);
  }

  std::string write(const std::string& name, const std::string& text) const {
    const auto path = staff.home() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path.string();
  }
  std::string path(const std::string& name) const { return (staff.home() / name).string(); }

  std::size_t filedCount() const {
    Outcome o = staff.nolt({"quotations", "list", "--limit", "0", "--json"});
    EXPECT_EQ(o.status, 0) << o.err;
    return json::parse(o.out, nullptr, false).value("count", std::size_t{0});
  }

  DevServer server;
  Machine staff;
  Machine admin;
  std::string example;
};

// A file that would file the wrong thing, or a document of thousands of pages, is refused
// before any request that changes something: nothing is filed, no PDF is written.
TEST_F(InputEdges, RefusedBeforeAnythingIsFiledOrLaidOut) {
  json doc = json::parse(example);
  std::string repeated = example;
  repeated.replace(repeated.find("\"customerCode\": 2,"), 18,
                   "\"customerCode\": 2,\n  \"customerCode\": 5,");
  doc["items"][0]["description"] = std::string(5 << 20, 'x');
  const std::string huge = write("huge.json", doc.dump(2));
  const std::string twice = write("twice.json", repeated);
  const std::size_t before = filedCount();
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {twice,
       "nolt: read the input file: duplicate key \"customerCode\" at line 3, column 3 (first at "
       "line 2, column 3)"},
      {huge,
       "nolt: read the input file: items[0].\"description\" must be at most 4000 characters, got "
       "5242880"},
  };
  for (const auto& c : cases) {
    for (const char* verb : {"render", "export"}) {
      const std::string out = path(std::string(verb) + ".pdf");
      Outcome o = staff.nolt({"quotations", verb, "--input", c.input, "--out", out});
      EXPECT_EQ(o.status, 1) << verb << ": " << o.err;
      EXPECT_EQ(o.err, c.message + "\n") << verb;
      EXPECT_FALSE(fs::exists(out)) << verb;
    }
  }
  EXPECT_EQ(filedCount(), before);
}

// Standard input is read up to 8 MiB; more is said to be more, instead of failing as a syntax
// error far into the text.
TEST_F(InputEdges, StandardInputPastEightMiBIsSaidSo) {
  constexpr std::size_t kLimit = 8 << 20;
  std::string padded = example;
  padded.append(kLimit - padded.size(), ' ');
  Outcome fits = staff.nolt({"quotations", "validate", "--input", "-"}, padded);
  EXPECT_EQ(fits.status, 0) << fits.err.substr(0, 200);
  padded.push_back(' ');
  Outcome over = staff.nolt({"quotations", "validate", "--input", "-"}, padded);
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "nolt: the input on standard input is larger than 8 MiB\n");
}

// In a currency with cents, every command that prices the file says once what its amounts
// count, beside outputs that stay as they were; a currency without cents needs no such line.
TEST_F(InputEdges, AmountsInACurrencyWithCentsAreSaidPlainly) {
  const std::string q = path("q.json");
  const std::vector<std::vector<std::string>> commands = {
      {"quotations", "validate", "--input", q},
      {"quotations", "preview", "--input", q},
      {"quotations", "render", "--input", q, "--out", path("r.pdf")},
      {"quotations", "export", "--input", q, "--out", path("e.pdf")},
  };
  for (const auto& args : commands) {
    Outcome o = staff.nolt(args);
    ASSERT_EQ(o.status, 0) << args[1] << ": " << o.err;
    EXPECT_EQ(linesStarting(o.err, "note: "), std::vector<std::string>{}) << args[1];
  }
  const Outcome idr = staff.nolt({"quotations", "validate", "--input", q});

  Outcome usd = admin.nolt({"company", "set", "--currency", "USD"});
  ASSERT_EQ(usd.status, 0) << usd.err;
  const std::vector<std::string> note = {
      "note: amounts in the file are in US cents: \"unitCost\": 15000000 is 150,000.00"};
  for (const auto& args : commands) {
    Outcome o = staff.nolt(args);
    ASSERT_EQ(o.status, 0) << args[1] << ": " << o.err;
    EXPECT_EQ(linesStarting(o.err, "note: "), note) << args[1] << ": " << o.err;
  }
  // The arithmetic is the same: the same smallest units, only written as dollars and cents.
  Outcome dollars = staff.nolt({"quotations", "validate", "--input", q});
  auto digits = [](std::string text) {
    std::erase_if(text, [](char c) { return c == '.' || c == ','; });
    std::vector<std::string> out;
    const std::regex number(R"(\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) {
      const std::string n = it->str();
      out.push_back(n.substr(std::min(n.find_first_not_of('0'), n.size() - 1)));
    }
    return out;
  };
  EXPECT_EQ(digits(idr.out), digits(dollars.out)) << idr.out << dollars.out;
  EXPECT_NE(dollars.out.find("522,000.00"), std::string::npos) << dollars.out;
  // The first cost of the file is the example, and with --quiet the note goes too.
  json parts = json::parse(example);
  parts["items"].erase(parts["items"].begin(), parts["items"].begin() + 2);
  Outcome own = staff.nolt({"quotations", "validate", "--input", "-"}, parts.dump());
  EXPECT_EQ(linesStarting(own.err, "note: "),
            std::vector<std::string>{
                "note: amounts in the file are in US cents: \"unitCost\": 8500000 is 85,000.00"});
  Outcome quiet = staff.nolt({"quotations", "validate", "--quiet", "--input", q});
  EXPECT_EQ(quiet.err, "");
}

// The watch says what the one-shot commands say: each line names the grand total's currency,
// the note comes once, and a mistake is followed by its hint.
TEST_F(InputEdges, WatchNamesTheCurrencyAndGivesHints) {
  ASSERT_EQ(admin.nolt({"company", "set", "--currency", "USD"}).status, 0);
  const fs::path dir = staff.home() / "work";
  fs::create_directories(dir);
  std::ofstream(dir / "q.json", std::ios::binary) << example;
  Running watch(
      testing::buildDir() / "nolt",
      {"quotations", "render", "--input", "q.json", "--out", "q.pdf", "--watch"},
      {{"HOME", staff.home().string()}, {"XDG_CONFIG_HOME", (staff.home() / "config").string()}},
      dir);
  ASSERT_TRUE(watch.started());
  ASSERT_TRUE(watch.waitForOut("q.pdf: ")) << watch.err();
  EXPECT_TRUE(std::regex_search(
      watch.out(),
      std::regex(R"(^\d\d:\d\d:\d\d  q\.pdf: \d+ pages?, grand total USD \d[\d,]*\.\d\d\n)")))
      << watch.out();

  json doc = json::parse(example);
  doc["items"][2]["subItems"][0]["uom"] = "pcs";
  std::ofstream(dir / "q.json", std::ios::binary | std::ios::trunc) << doc.dump(2);
  ASSERT_TRUE(watch.waitForErr("hint: did you mean \"Pc\"?")) << watch.err();
  std::string typo = example;
  typo.replace(typo.find("\"qty\": 2"), 5, "\"qyt\"");
  std::ofstream(dir / "q.json", std::ios::binary | std::ios::trunc) << typo;
  ASSERT_TRUE(watch.waitForErr("hint: did you mean \"qty\"? (line 19, column 7)")) << watch.err();
  std::ofstream(dir / "q.json", std::ios::binary | std::ios::trunc) << example;
  ASSERT_TRUE(watch.waitForOut("q.pdf: ", 2)) << watch.err();
  EXPECT_EQ(watch.stop(SIGINT), 130);

  const std::string err = watch.err();
  EXPECT_EQ(linesStarting(err, "note: ").size(), 1u) << err;
  // Each hint follows the message it belongs to.
  const auto unit = err.find("unit of measure \"pcs\" is not on the company's unit list\n");
  ASSERT_NE(unit, std::string::npos) << err;
  EXPECT_EQ(err.compare(err.find('\n', unit) + 1, 25, "hint: did you mean \"Pc\"? "), 0) << err;
}

}  // namespace
}  // namespace nolt::e2e
