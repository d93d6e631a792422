// The file watch: a save of the watched file ends the wait, whichever way an editor saves it,
// and other files of the folder do not (the Windows build runs these under Wine).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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
    EXPECT_OK(watch.next());
    EXPECT_TRUE(saved) << "the wait ended before the file was saved";
    writer.join();
  }

  // The same, with `other` done first and a pause after it: it must not end the wait.
  void expectWokenOnlyBy(FileWatch& watch, const std::function<void()>& other,
                         const std::function<void()>& save) {
    expectWokenBy(watch, [&] {
      other();
      std::this_thread::sleep_for(300ms);
      save();
    });
  }

  TempDir dir;
  std::filesystem::path file = dir.path() / "q.json";
};

TEST_F(Watched, SavesInPlaceAndByRenameEndTheWaitOtherFilesDoNot) {
  auto watch = FileWatch::open(file);
  ASSERT_OK(watch);
  // Another file changing must not end the wait; the save after it does.
  expectWokenOnlyBy(
      *watch, [&] { put(dir.path() / "other.json", "{}"); }, [&] { put(file, "{\"a\": 1}"); });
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

// A save in place that pauses between its writes is one save, seen once the writer closes the
// file: the file is never read half written.
TEST_F(Watched, AWriteUnderWayIsWaitedFor) {
  auto watch = FileWatch::open(file);
  ASSERT_OK(watch);
  std::atomic<bool> closing = false;
  std::thread writer([&] {
    std::this_thread::sleep_for(300ms);
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("{\"recipientName\": ", f);
    std::fflush(f);
    std::this_thread::sleep_for(300ms);
    std::fputs("\"Whole\"}", f);
    closing = true;
    std::fclose(f);
  });
  EXPECT_OK(watch->next());
  EXPECT_TRUE(closing) << "the wait ended while the file was half written";
  writer.join();
}

// A symbolic link is followed to the file it names, in its own folder, and a link swapped for
// one to another file (as ln -sf does: a new link renamed over the old) moves the watch there.
TEST_F(Watched, ALinkIsFollowedAndASwappedLinkToo) {
  TempDir elsewhere;
  const auto second = elsewhere.path() / "r.json";
  put(second, "{}");
  const auto link = elsewhere.path() / "link.json";
  std::error_code ec;
  std::filesystem::create_symlink(file, link, ec);
  if (ec) GTEST_SKIP() << "this system gives no symbolic link here: " << ec.message();
  auto watch = FileWatch::open(link);
  ASSERT_OK(watch);
  expectWokenBy(*watch, [&] { put(file, "{\"a\": 1}"); });
  expectWokenBy(*watch, [&] {
    put(dir.path() / ".q.json.swp", "{\"a\": 2}");
    std::filesystem::rename(dir.path() / ".q.json.swp", file);
  });
  expectWokenBy(*watch, [&] {
    std::filesystem::create_symlink("r.json", elsewhere.path() / ".link.new");
    std::filesystem::rename(elsewhere.path() / ".link.new", link);
  });
  // The file the link named before is no longer the one watched.
  expectWokenOnlyBy(
      *watch, [&] { put(file, "{\"a\": 3}"); }, [&] { put(second, "{\"b\": 1}"); });
  expectWokenBy(*watch, [&] {
    put(elsewhere.path() / ".r.json.swp", "{\"b\": 2}");
    std::filesystem::rename(elsewhere.path() / ".r.json.swp", second);
  });
}

TEST(FileWatch, AFolderThatIsNotThereFails) {
  TempDir dir;
  EXPECT_FALSE(FileWatch::open(dir.path() / "missing" / "q.json"));
}

}  // namespace
}  // namespace nolt::platform
