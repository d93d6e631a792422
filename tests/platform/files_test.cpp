// The platform layer's contract, the same on every system it is built for (the Windows build
// runs these under Wine).
#include <gtest/gtest.h>

#include "platform/credstore.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/syserror.h"
#include "testing.h"

namespace nolt::platform {
namespace {

using nolt::testing::TempDir;

std::string contents(const std::filesystem::path& path) {
  auto data = readFileIfExists(path, 1 << 20);
  if (!data || !*data) return "<none>";
  return **data;
}

TEST(Files, WriteReplacesWholeAndRenameReplacesTarget) {
  TempDir dir;
  const auto path = dir.path() / "session.json";
  ASSERT_OK(writeFile(path, "a longer first version\n", 0600));
  ASSERT_OK(writeFile(path, "short\n", 0600));
  EXPECT_EQ(contents(path), "short\n");

  // Bytes are written as given: no line-ending translation.
  const auto tmp = dir.path() / "session.json.tmp";
  ASSERT_OK(writeFile(tmp, std::string("one\ntwo\r\n\0three", 15), 0600));
  ASSERT_OK(renameFile(tmp, path));
  EXPECT_EQ(contents(path), std::string("one\ntwo\r\n\0three", 15));
  EXPECT_FALSE(std::filesystem::exists(tmp));

  ASSERT_OK(writeFile(path, "plain", 0644));
  EXPECT_EQ(contents(path), "plain");
  // No temporary is left beside the file.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename() == "session.json" ? 1 : 100;
  EXPECT_EQ(entries, 1);
}

TEST(Files, WriteNeverFollowsALinkPlantedAtItsName) {
  TempDir dir;
  const auto target = dir.path() / "elsewhere";
  ASSERT_OK(writeFile(target, "keep", 0600));
  const auto link = dir.path() / "session.json";
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  if (ec) GTEST_SKIP() << "this system gives no symbolic link here: " << ec.message();
  ASSERT_OK(writeFile(link, "new", 0600));
  EXPECT_EQ(contents(target), "keep");
  EXPECT_EQ(contents(link), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(Files, MissingThingsAndLimits) {
  TempDir dir;
  const auto missing = dir.path() / "no" / "such.json";
  auto none = readFileIfExists(missing, 100);
  ASSERT_OK(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_OK(removeFile(missing));
  EXPECT_OK(removeFile(dir.path() / "absent.json"));

  auto moved = renameFile(dir.path() / "absent.json", dir.path() / "b.json");
  ASSERT_FALSE(moved.has_value());
  EXPECT_TRUE(isNotExist(moved.error())) << moved.error().message();
  EXPECT_EQ(moved.error().message(), "no such file or directory");

  const auto big = dir.path() / "big";
  ASSERT_OK(writeFile(big, std::string(101, 'x'), 0600));
  EXPECT_FALSE(readFileIfExists(big, 100).has_value());
  auto exact = readFileIfExists(big, 101);
  ASSERT_OK(exact);
  EXPECT_EQ(exact->value().size(), 101u);

  // A directory is refused rather than read.
  EXPECT_FALSE(readFileIfExists(dir.path(), 100).has_value());

  ASSERT_OK(removeFile(big));
  EXPECT_FALSE(std::filesystem::exists(big));
}

TEST(Files, MakeDirsCreatesParentsOnceAndRefusesAFileInTheWay) {
  TempDir dir;
  const auto nested = dir.path() / "config" / "nolt";
  ASSERT_OK(makeDirs(nested, 0700));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_OK(makeDirs(nested, 0700));

  ASSERT_OK(writeFile(dir.path() / "file", "x", 0600));
  EXPECT_FALSE(makeDirs(dir.path() / "file", 0700).has_value());
  EXPECT_FALSE(makeDirs(dir.path() / "file" / "sub", 0700).has_value());
}

TEST(Dirs, ConfigDirectoryIsAbsolute) {
  auto dir = userConfigDir();
  ASSERT_OK(dir);
  EXPECT_TRUE(dir->is_absolute()) << dir->string();
}

TEST(CredentialStore, AbsentEntryIsNoSecretAndNoError) {
  auto secret = readCredential("nolt-test-absent", "session");
  ASSERT_OK(secret);
  EXPECT_FALSE(secret->has_value());
}

}  // namespace
}  // namespace nolt::platform
