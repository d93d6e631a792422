// The file watch: a save of the watched file ends the wait, whichever way an editor saves it,
// and other files of the folder do not (the Windows build runs these under Wine).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/watch.h"
#include "testing.h"

namespace nolt::platform {
namespace {

using namespace std::chrono_literals;
using nolt::testing::TempDir;

void put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class Watched : public ::testing::Test {
 protected:
  void SetUp() override { put(file, "{}"); }

  // Waits for the watch while `save` runs on another thread after a pause: the wait must end
  // after the save, not before. The pause orders the two; it is not what is measured.
  void expectWokenBy(FileWatch& watch, const std::function<void()>& save) {
    std::atomic<bool> saved = false;
    std::thread writer([&] {
      std::this_thread::sleep_for(300ms);
      saved = true;
      save();
    });
    EXPECT_OK(watch.next(100ms));
    EXPECT_TRUE(saved) << "the wait ended before the file was saved";
    writer.join();
  }

  TempDir dir;
  std::filesystem::path file = dir.path() / "q.json";
};

TEST_F(Watched, SavesInPlaceAndByRenameEndTheWaitOtherFilesDoNot) {
  auto watch = FileWatch::open(file);
  ASSERT_OK(watch);
  // Another file changing first must not end the wait; the save after it does.
  put(dir.path() / "other.json", "{}");
  expectWokenBy(*watch, [&] { put(file, "{\"a\": 1}"); });
  expectWokenBy(*watch, [&] {
    put(dir.path() / ".q.json.swp", "{\"a\": 2}");
    std::filesystem::rename(dir.path() / ".q.json.swp", file);
  });
  // Removed and written anew, as some editors save.
  expectWokenBy(*watch, [&] {
    std::filesystem::remove(file);
    put(file, "{\"a\": 3}");
  });
}

TEST(FileWatch, AFolderThatIsNotThereFails) {
  TempDir dir;
  EXPECT_FALSE(FileWatch::open(dir.path() / "missing" / "q.json"));
}

}  // namespace
}  // namespace nolt::platform
