// The input file at its edges, through the real command line and the dev server: what is
// refused before anything is filed or laid out.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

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

}  // namespace
}  // namespace nolt::e2e
