// The live preview: `quotations render --watch` renders again each time the input is saved, the
// way editors save it, until Ctrl-C.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "running.h"
#include "tools.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    Outcome in = signIn(staff, server, DevServer::kStaff);
    ASSERT_EQ(in.status, 0) << in.err;
    Outcome schema = staff.nolt({"schema"});
    ASSERT_EQ(schema.status, 0);
    example = json::parse(exampleOf(schema.out));
    fs::create_directories(dir);
    std::ofstream(dir / "q.json", std::ios::binary) << example.dump(2);
  }

  // The example with another recipient, which the document prints.
  std::string withRecipient(const std::string& name) const {
    json doc = example;
    doc["recipientName"] = name;
    return doc.dump(2);
  }

  // Saved as an editor that writes the file itself does.
  void saveInPlace(const std::string& text) const {
    std::ofstream(dir / "q.json", std::ios::binary | std::ios::trunc) << text;
  }
  // Saved as an editor that writes a new file and renames it over the old one does.
  void saveByRename(const std::string& text) const {
    std::ofstream(dir / ".q.json.swp", std::ios::binary) << text;
    fs::rename(dir / ".q.json.swp", dir / "q.json");
  }

  std::string pdfText() const {
    return pdftest::runTool("pdftotext -raw '" + (dir / "q.pdf").string() + "' -").output;
  }

  // Waits for renders until the PDF shows `text`; a render of an earlier save may come first
  // on a busy machine. False when no render showed it within the deadline.
  bool rendersShowing(Running& watch, const std::string& text) {
    for (int renders = 0; renders < 4; ++renders) {
      if (!watch.waitForOut("q.pdf: ", ++lines)) return false;
      if (pdfText().find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::unique_ptr<Running> startWatch(const std::string& input = "q.json") {
    return std::make_unique<Running>(
        testing::buildDir() / "nolt",
        std::vector<std::string>{"quotations", "render", "--input", input, "--out", "q.pdf",
                                 "--watch"},
        std::map<std::string, std::string>{{"HOME", staff.home().string()},
                                           {"XDG_CONFIG_HOME", (staff.home() / "config").string()}},
        dir);
  }

  DevServer server;
  Machine staff;
  fs::path dir = staff.home() / "work";
  json example;
  std::size_t lines = 0;  // render lines seen so far
};

TEST_F(Watch, RendersOnEverySaveUntilInterrupted) {
  auto watch = startWatch();
  ASSERT_TRUE(watch->started());
  ASSERT_TRUE(rendersShowing(*watch, "Dr. A. Kelmar")) << watch->err();
  EXPECT_TRUE(watch->waitForErr("start the watch again to read them anew")) << watch->err();
  // One line per render: the time, the page count and the grand total.
  EXPECT_TRUE(std::regex_search(
      watch->out(), std::regex(R"(^\d\d:\d\d:\d\d  q\.pdf: \d+ pages?, grand total \S)")))
      << watch->out();

  saveInPlace(withRecipient("Written In Place"));
  EXPECT_TRUE(rendersShowing(*watch, "Written In Place")) << watch->out() << watch->err();

  saveByRename(withRecipient("Renamed Into Place"));
  EXPECT_TRUE(rendersShowing(*watch, "Renamed Into Place")) << watch->out() << watch->err();

  // Two saves within a few milliseconds: the last one is what the PDF shows.
  saveInPlace(withRecipient("First Of Two"));
  saveByRename(withRecipient("Second Of Two"));
  EXPECT_TRUE(rendersShowing(*watch, "Second Of Two")) << watch->out() << watch->err();

  // A broken save is reported and the watch goes on; the PDF stays the last good one.
  const std::string errors = watch->err();
  std::size_t before = 0;
  for (std::size_t at = errors.find("read the input file"); at != std::string::npos;
       at = errors.find("read the input file", at + 1))
    ++before;
  saveInPlace("{\"items\": [");
  EXPECT_TRUE(watch->waitForErr("read the input file", before + 1)) << watch->err();
  EXPECT_NE(pdfText().find("Second Of Two"), std::string::npos);
  saveInPlace(withRecipient("Mended Again"));
  EXPECT_TRUE(rendersShowing(*watch, "Mended Again")) << watch->out() << watch->err();

  // Another file of the folder changing is no save of the input.
  std::ofstream(dir / "other.json") << "{}";

  EXPECT_EQ(watch->stop(SIGINT), 130);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir))
    left.push_back(e.path().filename().string());
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"other.json", "q.json", "q.pdf"}));
  EXPECT_EQ(lines, std::ranges::count(watch->out(), '\n')) << watch->out();
}

TEST_F(Watch, InterruptedWhileRenderingLeavesNoTemporaryFile) {
  auto watch = startWatch();
  ASSERT_TRUE(rendersShowing(*watch, "Dr. A. Kelmar")) << watch->err();
  // Saves keep coming while the interrupt arrives, so it may well land inside a render.
  for (int i = 0; i < 5; ++i)
    saveInPlace(withRecipient("Save " + std::to_string(i)));
  watch->waitForOut("q.pdf: ", lines + 1, std::chrono::seconds(10));
  saveInPlace(withRecipient("Last"));
  EXPECT_EQ(watch->stop(SIGINT), 130);
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "q.json" || name == "q.pdf") << name;
  }
}

// A save in place that pauses between its writes, as an editor writing a large file or a slow
// disk does, renders once it is whole: the half-written file is never read.
TEST_F(Watch, AHalfWrittenSaveIsNotRendered) {
  auto watch = startWatch();
  ASSERT_TRUE(rendersShowing(*watch, "Dr. A. Kelmar")) << watch->err();
  const std::string text = withRecipient("Written Slowly");
  {
    std::ofstream file(dir / "q.json", std::ios::binary | std::ios::trunc);
    file << text.substr(0, text.size() / 2) << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    file << text.substr(text.size() / 2);
  }
  EXPECT_TRUE(rendersShowing(*watch, "Written Slowly")) << watch->out() << watch->err();
  EXPECT_EQ(watch->err().find("read the input file"), std::string::npos) << watch->err();
  EXPECT_EQ(watch->stop(SIGINT), 130);
}

// An input that is a symbolic link: the file it names is watched, in its own folder, and a
// link swapped for one to another file (ln -sf) is followed there.
TEST_F(Watch, FollowsALinkAndASwapOfIt) {
  const fs::path drafts = staff.home() / "drafts";
  fs::create_directories(drafts);
  std::ofstream(drafts / "a.json", std::ios::binary) << withRecipient("Linked First");
  std::ofstream(drafts / "b.json", std::ios::binary) << withRecipient("Other File");
  fs::create_symlink("../drafts/a.json", dir / "link.json");
  auto watch = startWatch("link.json");
  ASSERT_TRUE(rendersShowing(*watch, "Linked First")) << watch->err();

  std::ofstream(drafts / "a.json", std::ios::binary | std::ios::trunc)
      << withRecipient("Target Saved");
  EXPECT_TRUE(rendersShowing(*watch, "Target Saved")) << watch->out() << watch->err();
  std::ofstream(drafts / ".a.json.swp", std::ios::binary) << withRecipient("Target Renamed");
  fs::rename(drafts / ".a.json.swp", drafts / "a.json");
  EXPECT_TRUE(rendersShowing(*watch, "Target Renamed")) << watch->out() << watch->err();

  fs::create_symlink("../drafts/b.json", dir / ".link.new");
  fs::rename(dir / ".link.new", dir / "link.json");
  EXPECT_TRUE(rendersShowing(*watch, "Other File")) << watch->out() << watch->err();
  std::ofstream(drafts / "b.json", std::ios::binary | std::ios::trunc)
      << withRecipient("Swapped Target Saved");
  EXPECT_TRUE(rendersShowing(*watch, "Swapped Target Saved")) << watch->out() << watch->err();
  EXPECT_EQ(watch->stop(SIGINT), 130);
}

TEST_F(Watch, RefusesWhatItCannotWatch) {
  staff.setWorkDir(dir);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--input", "-"}, "--watch needs --input to name a file, not standard input"},
      {{"--input", "q.json", "--json"}, "cannot be used with --json"},
      {{"--input", "missing/q.json"}, "watch missing/q.json: no such file or directory"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> line = {"quotations", "render", "--out", "q.pdf", "--watch"};
    line.insert(line.end(), args.begin(), args.end());
    Outcome o = staff.nolt(line);
    EXPECT_NE(o.status, 0) << args.back();
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace nolt::e2e
