// The platform layer's contract, the same on every system it is built for (the Windows build
// runs these under Wine).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <functional>
#include <thread>
#endif

#include "platform/credstore.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/syserror.h"
#include "testing.h"

#include <cstdio>
#include <cstring>

namespace nolt::platform {
namespace {

using nolt::testing::TempDir;

std::string contents(const std::filesystem::path& path) {
  auto data = readFileIfExists(path, 1 << 20);
  if (!data || !*data) return "<none>";
  return **data;
}

TEST(PrivateFile, WriteReplacesWholeAndRenameReplacesTarget) {
  TempDir dir;
  const auto path = dir.path() / "session.json";
  ASSERT_OK(writePrivateFile(path, "a longer first version\n", 0600));
  // The second text is shorter on purpose: overwriting without truncating would leave the tail of
  // the first version behind.
  ASSERT_OK(writePrivateFile(path, "short\n", 0600));
  EXPECT_EQ(contents(path), "short\n");

  // Bytes are written as given: no line-ending translation.
  const auto tmp = dir.path() / "session.json.tmp";
  // The length is passed because the text holds a NUL: 4 bytes for "one\n", 5 for "two\r\n", 1 for
  // the NUL and 5 for "three" make 15. Built from the bare literal, the string would stop after 9.
  ASSERT_OK(writePrivateFile(tmp, std::string("one\ntwo\r\n\0three", 15), 0600));
  ASSERT_OK(renameFile(tmp, path));
  EXPECT_EQ(contents(path), std::string("one\ntwo\r\n\0three", 15));
  EXPECT_FALSE(std::filesystem::exists(tmp));

  ASSERT_OK(writePrivateFile(path, "plain", 0644));
  EXPECT_EQ(contents(path), "plain");
  // No temporary is left beside the file.
  int entries = 0;
  // The expected name counts 1 and any other entry 100, so a total of 1 proves both that the file
  // is there and that nothing else is. One stray file would give 101.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename() == "session.json" ? 1 : 100;
  EXPECT_EQ(entries, 1);
}

TEST(PrivateFile, WriteNeverFollowsALinkPlantedAtItsName) {
  TempDir dir;
  const auto target = dir.path() / "elsewhere";
  ASSERT_OK(writePrivateFile(target, "keep", 0600));
  const auto link = dir.path() / "session.json";
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  // Creating a link can need a privilege, as on Windows, so failure here skips the test rather
  // than failing it.
  if (ec) GTEST_SKIP() << "this system gives no symbolic link here: " << ec.message();
  ASSERT_OK(writePrivateFile(link, "new", 0600));
  // The link itself is replaced by a regular file: the old target keeps its text, and the new text
  // is found under the link's name.
  EXPECT_EQ(contents(target), "keep");
  EXPECT_EQ(contents(link), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

// Hidden temporaries beside a destination, which a finished or failed write never leaves.
int leftovers(const std::filesystem::path& dir) {
  // Looks at this folder alone, not below it, so a test that writes into a subfolder has to count
  // there as well. A name such as "session.json.tmp" is not counted, since the dash is part of the
  // pattern.
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    n += e.path().filename().string().find(".tmp-") != std::string::npos;
  return n;
}

#ifndef _WIN32

// Uses lstat, so a link reports its own mode and not its target's. File type and sticky bit are
// masked off, and a path that cannot be examined gives 0.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Sets the umask for one test and puts the earlier one back.
class Umask {
 public:
  // umask sets the new mask and returns the previous one in a single call. The mask belongs to the
  // whole process, so it also applies to files the test itself creates while this object lives.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Each case prepares its destination in a fresh folder and judges what the writer left. The
// cases hold whether the tests run as root or as an ordinary user.
struct Destination {
  const char* name;
  Links links;
  // Returns the path to write to, which may lie outside `dir`, as /dev/null does.
  std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
  // Whether writeFile is expected to succeed.
  bool ok;
  // Runs after the write whether it succeeded or not, so refused destinations are also checked for
  // being unchanged.
  std::function<void(const std::filesystem::path& dir, const std::filesystem::path& dest)> check;
};

TEST(UserFile, EachKindOfDestination) {
  const Destination cases[] = {
      {"new name: 0666 less the umask", Links::Follow,
       [](const auto& dir) { return dir / "new.pdf"; }, true,
       [](const auto&, const auto& dest) {
         EXPECT_EQ(contents(dest), "PDF");
         // 0666 with the bits of 027 cleared: the owner keeps 6, the group loses its write bit and
         // has 4, others are left with 0.
         EXPECT_EQ(modeOf(dest), 0640u);
       }},
      {"existing file keeps its mode", Links::Follow,
       [](const auto& dir) {
         EXPECT_OK(writePrivateFile(dir / "old.pdf", "old", 0600));
         return dir / "old.pdf";
       },
       true,
       [](const auto&, const auto& dest) {
         EXPECT_EQ(contents(dest), "PDF");
         EXPECT_EQ(modeOf(dest), 0600u);
       }},
      {"read-only file refused and kept", Links::Follow,
       [](const auto& dir) {
         // The umask of 027 would cut 0444 to 0440, so the mode expected below also relies on
         // writePrivateFile setting exactly the mode it is given. Permission bits do not stop root
         // from writing, so when the tests run as root the refusal has to come from the writer and
         // not from the system.
         EXPECT_OK(writePrivateFile(dir / "ro.pdf", "old", 0444));
         return dir / "ro.pdf";
       },
       false,
       [](const auto&, const auto& dest) {
         EXPECT_EQ(contents(dest), "old");
         EXPECT_EQ(modeOf(dest), 0444u);
       }},
      {"link followed, link kept", Links::Follow,
       [](const auto& dir) {
         EXPECT_OK(writePrivateFile(dir / "real.pdf", "old", 0640));
         std::filesystem::create_symlink("real.pdf", dir / "link.pdf");
         return dir / "link.pdf";
       },
       true,
       [](const auto& dir, const auto& dest) {
         EXPECT_TRUE(std::filesystem::is_symlink(dest));
         EXPECT_EQ(contents(dir / "real.pdf"), "PDF");
         EXPECT_EQ(modeOf(dir / "real.pdf"), 0640u);
       }},
      {"link to a missing file creates that file", Links::Follow,
       [](const auto& dir) {
         std::filesystem::create_directory(dir / "sub");
         // The target is relative to the folder holding the link, not to the current directory.
         // The subfolder exists, but the file in it does not yet.
         std::filesystem::create_symlink("sub/later.pdf", dir / "link.pdf");
         return dir / "link.pdf";
       },
       true,
       [](const auto& dir, const auto& dest) {
         EXPECT_TRUE(std::filesystem::is_symlink(dest));
         EXPECT_EQ(contents(dir / "sub" / "later.pdf"), "PDF");
         // A temporary for a followed link would sit beside the real file, and the loop below
         // counts only in the top folder.
         EXPECT_EQ(leftovers(dir / "sub"), 0);
       }},
      {"link refused", Links::Refuse,
       [](const auto& dir) {
         EXPECT_OK(writePrivateFile(dir / "real.pdf", "old", 0640));
         std::filesystem::create_symlink("real.pdf", dir / "link.pdf");
         return dir / "link.pdf";
       },
       false,
       [](const auto& dir, const auto& dest) {
         EXPECT_TRUE(std::filesystem::is_symlink(dest));
         EXPECT_EQ(contents(dir / "real.pdf"), "old");
       }},
      {"character device written in place", Links::Follow,
       [](const auto&) { return std::filesystem::path("/dev/null"); }, true,
       [](const auto&, const auto& dest) {
         // What was written cannot be read back from /dev/null, so the type is checked instead:
         // renaming a temporary over it, which root could do, would leave a regular file.
         EXPECT_EQ(std::filesystem::status(dest).type(), std::filesystem::file_type::character);
       }},
      {"writable file in a folder closed to new entries", Links::Follow,
       [](const auto& dir) {
         std::filesystem::create_directory(dir / "shut");
         // The old text is longer than the new, so a rewrite in place that did not truncate would
         // read "PDFonger old text". With the folder then set to 0555, an ordinary user cannot
         // create a temporary in it; root still can, and the checks hold either way.
         EXPECT_OK(writePrivateFile(dir / "shut" / "old.pdf", "a longer old text", 0644));
         ::chmod((dir / "shut").c_str(), 0555);
         return dir / "shut" / "old.pdf";
       },
       true,
       [](const auto& dir, const auto& dest) {
         EXPECT_EQ(contents(dest), "PDF");
         EXPECT_EQ(modeOf(dest), 0644u);
         // Counted before the folder is opened again. It is reopened because an ordinary user
         // cannot remove old.pdf from a folder without write permission.
         EXPECT_EQ(leftovers(dir / "shut"), 0);
         ::chmod((dir / "shut").c_str(), 0755);
       }},
      {"directory refused", Links::Follow,
       [](const auto& dir) {
         std::filesystem::create_directory(dir / "d.pdf");
         return dir / "d.pdf";
       },
       false,
       [](const auto&, const auto& dest) { EXPECT_TRUE(std::filesystem::is_directory(dest)); }},
      {"socket never replaced", Links::Follow,
       [](const auto& dir) {
         const auto path = dir / "sock";
         // bind creates the socket's entry in the folder, and closing the descriptor does not
         // remove it. The path has to fit in sun_path, whose last byte stays zero as the
         // terminator.
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(fd);
         return path;
       },
       false,
       [](const auto&, const auto& dest) {
         EXPECT_EQ(std::filesystem::symlink_status(dest).type(),
                   std::filesystem::file_type::socket);
       }},
  };
  // Set before any `make` runs, so both the preparation and the write happen under the same known
  // mask, whatever the caller's was.
  Umask mask(027);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // `dest` is written exactly as `make` returned it, so a link reaches the writer unresolved and
    // `links` decides what happens to it.
    const auto dest = c.make(dir.path());
    auto st = writeFile(dest, "PDF", c.links);
    EXPECT_EQ(st.has_value(), c.ok) << (st ? "" : st.error().message());
    c.check(dir.path(), dest);
    // Holds for refused writes too: a failure must not leave its temporary behind.
    EXPECT_EQ(leftovers(dir.path()), 0);
  }
}

TEST(UserFile, PipeIsWrittenInPlace) {
  TempDir dir;
  const auto fifo = dir.path() / "lp.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a pipe blocks until the other end is opened as well, so reading and writing on one
  // thread would hang. The reader gets its end of file when the writer closes the pipe.
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    auto data = readUpTo(fd, 1 << 20);
    if (data) got = *data;
    ::close(fd);
  });
  EXPECT_OK(writeFile(fifo, "PDF bytes"));
  // Joining first makes `got` complete and free of a race before it is compared.
  reader.join();
  EXPECT_EQ(got, "PDF bytes");
  EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(leftovers(dir.path()), 0);
}

TEST(UserFile, FullDiskLeavesTheOldFileWhole) {
  TempDir dir;
  const auto dest = dir.path() / "q.pdf";
  ASSERT_OK(writeFile(dest, "old"));
  // A file-size limit fails the write as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Exceeding the limit raises SIGXFSZ, which by default kills the process; ignored, it lets the
  // write fail with an error that writeFile can report.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Lowering just the soft limit lets an ordinary user raise it again afterwards. 4096 is below
  // the 10000 bytes written, so the failure can come after part of the data has gone out.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto st = writeFile(dest, std::string(10000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Limit and signal handling apply to the whole process, so both are restored before the
  // assertions, which may themselves write output.
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(st.has_value());
  EXPECT_EQ(contents(dest), "old");
  EXPECT_EQ(leftovers(dir.path()), 0);

  // /dev/full accepts being opened but fails each write for lack of space, so this checks that an
  // error from the write itself, on a path written in place, reaches the caller.
  auto full = writeFile("/dev/full", "PDF");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message(), "no space left on device");
  EXPECT_EQ(std::filesystem::status("/dev/full").type(), std::filesystem::file_type::character);
}

TEST(UserFile, InterruptedWriterLeavesNoTemporary) {
  TempDir dir;
  const auto dest = dir.path() / "q.pdf";
  ASSERT_OK(writeFile(dest, "old"));
  // The body runs in a child process. Death by a signal runs no destructors, so the temporary has
  // to be removed some other way, and the process must still end by SIGINT rather than exit
  // normally. Status 3 marks a writer that did not open or had no temporary to clean up, and so
  // fails the expectation.
  EXPECT_EXIT(
      {
        auto writer = FileWriter::open(dest, Links::Refuse);
        if (!writer || leftovers(dir.path()) != 1) std::_Exit(3);
        std::raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EQ(contents(dest), "old");
  EXPECT_EQ(leftovers(dir.path()), 0);
}

// A shared folder with the sticky bit (as /tmp is) lets only a file's owner replace it, while the
// file itself may be open to everyone's writes: such a file is rewritten in place, keeping its
// owner and mode, and the temporary made for it goes. The writer is a child process run as
// another user, since the administrator may replace anything.
TEST(UserFile, AnotherUsersFileInAStickyFolderIsRewrittenInPlace) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a file owned by another user can only be made by the administrator, and "
                    "these tests do not run as one";
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) GTEST_SKIP() << "this system has no user nobody";
  TempDir dir;
  // 0711 lets another user pass through to `shared` without listing this folder.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  const auto shared = dir.path() / "shared";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  // The mode is set by chmod because the one given at creation is reduced by the umask; the same
  // goes for the 0666 on the file below.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const auto dest = shared / "q.pdf";
  ASSERT_OK(writeFile(dest, "a longer old version"));
  ASSERT_EQ(::chmod(dest.c_str(), 0666), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The user id goes last: once root is given up, the process may no longer change its groups.
    // Setting the real, effective and saved ids leaves no way back to root, and makes the access
    // check below, which goes by the real id, judge as nobody.
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
      ::_exit(10);
    }
    // The folders above may be closed to other users (a private TMPDIR).
    if (::access(shared.c_str(), W_OK | X_OK) != 0) ::_exit(11);
    // The child reports through its exit status, 0 for written and 1 for failed, with the message
    // on stderr, since a test failure recorded in its memory would not reach the parent. It leaves
    // by _exit so that it does not run the parent's cleanup or delete the folder under it.
    auto st = writeFile(dest, "PDF");
    if (!st) std::fprintf(stderr, "%s\n", st.error().message().c_str());
    ::_exit(st ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "could not become user nobody";
  if (WEXITSTATUS(status) == 11) GTEST_SKIP() << "the temporary folder is closed to user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write failed";
  EXPECT_EQ(contents(dest), "PDF");
  struct stat st {};
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  // A file replaced by rename would belong to nobody; owner 0 shows that the existing file was
  // rewritten.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_EQ(leftovers(shared), 0);
}

#endif

// A name as long as a folder entry may be, in bytes or in characters, is written like any other,
// new or over an old file, and so is a private file: the temporary beside it gives up the end of
// its copy of the name rather than be too long for the folder.
TEST(UserFile, NamesUpToTheLongestAFolderTakesAreWritten) {
  // 85 characters of 3 bytes each make 255 bytes, so the name is at the limit in bytes while far
  // below it in characters, and shortening it by bytes may fall inside a character.
  std::string euros;
  for (int i = 0; i < 85; ++i)
    euros += "\xe2\x82\xac";
  // With the 4 bytes of ".pdf" these are 243, 244, 250 and 255 bytes long, so both names that
  // leave some room for a suffix and one that leaves none are tried.
  const std::string names[] = {std::string(239, 'q') + ".pdf", std::string(240, 'q') + ".pdf",
                               std::string(246, 'q') + ".pdf", std::string(251, 'q') + ".pdf",
                               euros};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    // The conversion matters on Windows, where a path built from a plain narrow string would not
    // be read as UTF-8.
    const auto dest = dir.path() / pathFromUtf8(name);
    EXPECT_OK(writeFile(dest, "first"));
    EXPECT_OK(writeFile(dest, "PDF"));
    EXPECT_EQ(contents(dest), "PDF");
    EXPECT_OK(writePrivateFile(dest, "private", 0600));
    EXPECT_EQ(contents(dest), "private");
    EXPECT_EQ(leftovers(dir.path()), 0);
  }
}

TEST(UserFile, WriterDroppedBeforeCommitChangesNothing) {
  TempDir dir;
  const auto dest = dir.path() / "q.pdf";
  ASSERT_OK(writeFile(dest, "old"));
  {
    auto writer = FileWriter::open(dest, Links::Refuse);
    ASSERT_OK(writer);
    // The temporary exists from open onwards, before any data is given; leaving the scope without
    // a commit removes it.
    EXPECT_EQ(leftovers(dir.path()), 1);
  }
  EXPECT_EQ(contents(dest), "old");
  EXPECT_EQ(leftovers(dir.path()), 0);

  auto writer = FileWriter::open(dir.path() / "new.pdf", Links::Refuse);
  ASSERT_OK(writer);
  ASSERT_OK(writer->commit("new"));
  EXPECT_EQ(contents(dir.path() / "new.pdf"), "new");
  // A writer commits once: a second call reports an error.
  EXPECT_FALSE(writer->commit("again").has_value());
}

TEST(Files, MissingThingsAndLimits) {
  TempDir dir;
  const auto missing = dir.path() / "no" / "such.json";
  // Absence is a success holding no value, even when the parent folder is missing too, so callers
  // can tell it from a read that failed.
  auto none = readFileIfExists(missing, 100);
  ASSERT_OK(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_OK(removeFile(missing));
  EXPECT_OK(removeFile(dir.path() / "absent.json"));

  // Unlike removing, renaming something absent is an error, and one that isNotExist recognises.
  // The message is compared in full because it is the same text on every system.
  auto moved = renameFile(dir.path() / "absent.json", dir.path() / "b.json");
  ASSERT_FALSE(moved.has_value());
  EXPECT_TRUE(isNotExist(moved.error())) << moved.error().message();
  EXPECT_EQ(moved.error().message(), "no such file or directory");

  const auto big = dir.path() / "big";
  ASSERT_OK(writePrivateFile(big, std::string(101, 'x'), 0600));
  // The limit is inclusive: 101 bytes are refused at 100, not cut short, and read whole at 101.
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
  // A directory already there counts as success, so callers need not check first.
  EXPECT_OK(makeDirs(nested, 0700));

  ASSERT_OK(writePrivateFile(dir.path() / "file", "x", 0600));
  // A file is refused both as the directory itself and, in the next line, as a parent of it.
  EXPECT_FALSE(makeDirs(dir.path() / "file", 0700).has_value());
  EXPECT_FALSE(makeDirs(dir.path() / "file" / "sub", 0700).has_value());
}

TEST(Dirs, ConfigDirectoryIsAbsolute) {
  auto dir = userConfigDir();
  ASSERT_OK(dir);
  EXPECT_TRUE(dir->is_absolute()) << dir->string();
}

TEST(CredentialStore, AbsentEntryIsNoSecretAndNoError) {
  // Runs without asking for a store first, so a system that has none must also answer with no
  // secret rather than an error.
  auto secret = readCredential("nolt-test-absent", "session");
  ASSERT_OK(secret);
  EXPECT_FALSE(secret->has_value());
}

// Where there is a store, a written secret reads back byte for byte, a second write replaces
// it, and it is gone after removal (twice is fine); where there is none, writing says so.
TEST(CredentialStore, WrittenSecretReadsBackUntilRemoved) {
  // The name ends in a number, so it cannot meet the "nolt-test-absent" entry that the test above
  // expects to be missing.
  const std::string service =
      "nolt-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  if (!hasCredentialStore()) {
    EXPECT_FALSE(writeCredential(service, "session", "t", "").has_value());
    // Removal succeeds even without a store, since there is nothing to remove.
    EXPECT_OK(deleteCredential(service, "session"));
    return;
  }
  ASSERT_OK(writeCredential(service, "session", "first-token", "staff@example.test"));
  ASSERT_OK(writeCredential(service, "session", "second.token-\x7e", "staff@example.test"));
  auto secret = readCredential(service, "session");
  ASSERT_OK(secret);
  EXPECT_EQ(secret->value_or("(none)"), "second.token-~");
  // Entries are told apart by the second name as well as by the service, so the secret just
  // written must not show up here.
  auto other = readCredential(service, "other");
  ASSERT_OK(other);
  EXPECT_FALSE(other->has_value());
  // A secret too long for the store is refused rather than shortened. Nothing is stored under
  // "big", so it needs no removal.
  EXPECT_FALSE(writeCredential(service, "big", std::string(2561, 'x'), "").has_value());
  ASSERT_OK(deleteCredential(service, "session"));
  ASSERT_OK(deleteCredential(service, "session"));
  secret = readCredential(service, "session");
  ASSERT_OK(secret);
  EXPECT_FALSE(secret->has_value());
}

}  // namespace
}  // namespace nolt::platform
