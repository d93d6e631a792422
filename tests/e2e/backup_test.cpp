// The client side of the database dump commands against a loopback server that serves and
// accepts real-looking dumps, which the in-memory dev server cannot.
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "loopback.h"

namespace nolt::e2e {
namespace {

using nlohmann::ordered_json;

// Percent-encodes the bytes outside letters, digits, '.', '-' and '_', as the filename* form of a
// header needs. A space becomes %20, and U+202E, three bytes in UTF-8, becomes %E2%80%AE, so
// control characters never stand raw in the header.
std::string percentEncoded(std::string_view name) {
  std::string out;
  // Unsigned, because std::isalnum is undefined for negative values, which bytes above 0x7F can be
  // as plain char.
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Sets the umask for one test, as the user's shell would, and puts the earlier one back.
class Umask {
 public:
  // ::umask sets the new mask and returns the one it replaced. The mask belongs to the whole
  // process, and child processes inherit it.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  // A copy would put the old mask back a second time when it is destroyed.
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

constexpr const char* kToken = "backup-test-token";

// The handlers run on the server's threads and share the fields below with the test body. A test
// sets what the server will offer or answer, runs a command through nolt(), then checks its
// output, the files left in the home directory and what was uploaded.
class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    // 5 + 20000 = 20005 bytes, which the commands print as 19.5 KB.
    dump_ = "PGDMP" + std::string(20000, '\x01');
    server_.http.Get(
        "/v1/admin/backup/latest", [this](const httplib::Request& req, httplib::Response& res) {
          if (req.get_header_value("Authorization") != std::string("Bearer ") + kToken) {
            res.status = 401;
            return;
          }
          std::lock_guard lock(mu_);
          res.set_header("Content-Disposition",
                         "attachment; filename*=UTF-8''" + percentEncoded(offeredName_));
          if (breakOff_) {
            // Promises the whole dump and stops half way, as a dropped connection would.
            const std::string half = dump_.substr(0, dump_.size() / 2);
            // Declares 20005 bytes but has 10002 to give. The first call sends them, and the next,
            // at offset 10002, returns false, which ends the transfer early. The lambda holds its
            // own copy of the half because it runs after this handler has returned and released
            // the lock.
            res.set_content_provider(dump_.size(), "application/octet-stream",
                                     [half](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset < half.size()) {
                                         sink.write(half.data() + offset, half.size() - offset);
                                         return true;
                                       }
                                       return false;
                                     });
            return;
          }
          res.set_content(dump_, "application/octet-stream");
        });
    server_.http.Post("/v1/admin/backup/restore",
                      [this](const httplib::Request& req, httplib::Response& res) {
                        std::lock_guard lock(mu_);
                        // Without a part named "dump" received_ stays empty, which a test can take
                        // as nothing uploaded.
                        if (req.has_file("dump")) {
                          received_ = req.get_file_value("dump").content;
                          receivedName_ = req.get_file_value("dump").filename;
                        }
                        res.set_content(restoreAnswer_, "application/json");
                      });
    // The routes are registered before the server starts, so no request can arrive ahead of its
    // handler.
    server_.Start();
    // Relative names such as "nightly.dump" then resolve in the directory that filesInHome()
    // lists.
    machine_.setWorkDir(machine_.home());
  }

  // Before the state its handlers use goes.
  void TearDown() override { server_.Stop(); }

  Outcome nolt(std::vector<std::string> args) {
    args.insert(args.end(), {"--api", server_.URL(), "--token", kToken});
    return machine_.nolt(args);
  }

  // Everything directly in the home directory except "config", dot files included, so a leftover
  // partial file shows up under whatever name it has. Sorted because directory iteration has no
  // fixed order.
  std::vector<std::string> filesInHome() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(machine_.home())) {
      if (e.path().filename() != "config") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  nolt::testing::LoopbackServer server_;
  // Held by the handlers, and by a test while it changes what they will send.
  std::mutex mu_;
  std::string dump_;
  std::string offeredName_ = "nolt-2026-12-14.dump";
  bool breakOff_ = false;
  // The keys are in alphabetical order, unlike the client's --json output, so the key check in the
  // restore test can tell a reordered answer from one passed through.
  std::string restoreAnswer_ =
      R"({"auditWarning":"the audit log could not record this","quotations":3,)"
      R"("restoreWarnings":"pg_restore: warning: 1 role missing","revisions":4,)"
      R"("safetySnapshot":"pre-restore-0001.dump"})";
  std::string received_, receivedName_;
  Machine machine_;
};

TEST_F(Backup, DownloadWritesTheOfferedNameOnce) {
  Outcome o = nolt({"backup", "download"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Wrote nolt-2026-12-14.dump (19.5 KB).\n");
  // Standard error is a pipe here: the note, and no progress line.
  EXPECT_EQ(o.err,
            "This is a Postgres custom-format dump: restore it with `nolt backup restore --file "
            "nolt-2026-12-14.dump`.\n");
  EXPECT_EQ(testing::readFileOrEmpty(machine_.home() / "nolt-2026-12-14.dump"), dump_);

  // The name the server chose never replaces a file of that name.
  Outcome again = nolt({"backup", "download"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "nolt: the server named the dump \"nolt-2026-12-14.dump\", which already exists; "
            "choose where to write it with --out\n");
  // Naming the same file with --out is the user's own choice, so here the existing file is
  // replaced.
  Outcome replaced = nolt({"backup", "download", "--out", "nolt-2026-12-14.dump", "--json"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  ordered_json v = ordered_json::parse(replaced.out);
  // ordered_json compares objects with their key order, so this checks the order of the output
  // too.
  EXPECT_EQ(v, (ordered_json{{"bytes", dump_.size()},
                             {"out", "nolt-2026-12-14.dump"},
                             {"serverFilename", "nolt-2026-12-14.dump"}}));
  EXPECT_EQ(filesInHome(), (std::vector<std::string>{"nolt-2026-12-14.dump"}));
}

TEST_F(Backup, ServerNamesThatCouldHarmAreRefused) {
  // The reason is the text the error message puts after ", which ".
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {".bashrc", "starts with a dot"},
      {"-rf", "starts with a dash"},
      {"NUL.dump", "is a device name"},
      {"con", "is a device name"},
      {"\u202Epmud.exe", "holds a bidirectional control character"},
      {"nolt\u009b2J.dump", "holds a control character"},
      {"nolt\u0085.dump", "holds a control character"},
      {"nolt\u2028FAKE.dump", "holds a control character"},
      {"nolt\u2029.dump", "holds a control character"},
      {"nolt\xff.dump", "is not valid UTF-8"},
      {"   ", "is only spaces"},
      {"nolt.dump  ", "ends with a space"},
      {std::string(300, 'd'), "is too long (300 bytes, more than 255)"},
  };
  for (const auto& c : cases) {
    {
      // The lock has its own scope and must be released before the command runs: the handler takes
      // it too, and would otherwise wait for a test that is waiting for the command.
      std::lock_guard lock(mu_);
      offeredName_ = c.name;
    }
    Outcome o = nolt({"backup", "download"});
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_NE(o.err.find(", which " + c.reason + "; choose where to write it with --out"),
              std::string::npos)
        << o.err;
  }
  EXPECT_TRUE(filesInHome().empty());
}

// With mask 077 a file created with mode 0666 gets 0600, the owner's read and write bits alone.
TEST_F(Backup, TheUsersUmaskKeepsADumpPrivate) {
  Umask mask(077);
  Outcome o = nolt({"backup", "download", "--out", "private.dump"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(std::filesystem::status(machine_.home() / "private.dump").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Backup, BrokenDownloadLeavesNoFile) {
  {
    std::lock_guard lock(mu_);
    breakOff_ = true;
  }
  Outcome o = nolt({"backup", "download", "--out", "nightly.dump"});
  EXPECT_NE(o.status, 0);
  // Half the dump was sent, yet nothing may remain, neither under the requested name nor under a
  // temporary one.
  EXPECT_TRUE(filesInHome().empty());
}

TEST_F(Backup, RestoreUploadsTheFileAndReportsTheServersWords) {
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the command reads it.
  std::ofstream(machine_.home() / "nightly.dump", std::ios::binary) << dump_;
  Outcome o =
      nolt({"backup", "restore", "--file", (machine_.home() / "nightly.dump").string(), "--yes"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(received_, dump_);
  // The command was given an absolute path, but only its last component is sent.
  EXPECT_EQ(receivedName_, "nightly.dump");
  EXPECT_EQ(o.out,
            "Restored:      nightly.dump\nQuotations:    3\nRevisions:     4\n"
            "Safety snapshot: pre-restore-0001.dump\n");
  // Progress and warnings go to standard error, leaving standard output to the result.
  EXPECT_EQ(o.err,
            "Uploading 19.5 KB\u2026\nnolt: pg_restore reported warnings:\npg_restore: warning: 1 "
            "role missing\nnolt: the audit log could not record this\n");

  Outcome j = nolt({"backup", "restore", "--file", "nightly.dump", "--yes", "--json", "--quiet"});
  ASSERT_EQ(j.status, 0) << j.err;
  const ordered_json answer = ordered_json::parse(j.out);
  EXPECT_EQ(testing::jsonKeys(answer),
            (std::vector<std::string>{"safetySnapshot", "quotations", "revisions",
                                      "restoreWarnings", "auditWarning"}));
}

// The server did the restore; only its account of it is lost, and the user must not be sent
// to restore a second time.
TEST_F(Backup, ARestoreWhoseAnswerCannotBeReadSaysItWasDone) {
  std::ofstream(machine_.home() / "nightly.dump", std::ios::binary) << dump_;
  // In turn: a string where a count belongs, text that is not JSON, and a number where a warning
  // text belongs.
  for (const char* answer : {R"({"quotations":"three"})", "not json", R"({"auditWarning":7})"}) {
    {
      std::lock_guard lock(mu_);
      restoreAnswer_ = answer;
    }
    // --quiet drops the "Uploading" line, so the error is the first thing on standard error.
    Outcome o = nolt({"backup", "restore", "--file", "nightly.dump", "--yes", "--quiet"});
    EXPECT_EQ(o.status, 1) << answer;
    EXPECT_TRUE(
        o.err.starts_with("nolt: the server restored nightly.dump, but its answer could "
                          "not be read; do not restore it again: "))
        << o.err;
  }
}

TEST_F(Backup, ARestoreFileOverTheLimitIsRefusedNamingIt) {
  const auto big = machine_.home() / "huge.dump";
  std::ofstream(big, std::ios::binary) << "PGDMP";
  // 512 << 20 is 536870912, the limit itself, so one more byte is the smallest size refused.
  // Resizing extends the file with zeros without writing them out here.
  std::filesystem::resize_file(big, (std::uintmax_t{512} << 20) + 1);
  Outcome o = nolt({"backup", "restore", "--file", "huge.dump", "--yes"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "nolt: huge.dump is 536870913 bytes, more than the 536870912 bytes (512.0 MB) a "
            "restore may upload\n");
  // Nothing reached the restore handler: the size is checked before the upload.
  EXPECT_TRUE(received_.empty());
}

}  // namespace
}  // namespace nolt::e2e
