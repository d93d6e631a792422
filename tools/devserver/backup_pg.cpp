/*
 * Makes and restores database dumps by running pg_dump and pg_restore as child processes.
 * pgBackups() turns the connection string into environment variables, builds a PgBackups and calls
 * prepare(), which must succeed before the store is used. A download takes a new dump, reads it
 * into memory and deletes the file. A restore checks the upload, has pg_restore list it, saves a
 * safety snapshot and only then replaces the data. Both hold one mutex throughout, because they
 * share a work directory with fixed file names.
 */
#include "backup_pg.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/chrono.h>

#include "reply.h"

// POSIX leaves it to the program to declare this variable; runProgram reads the parent's
// environment through it.
extern char** environ;

namespace nolt::devserver {

namespace {

namespace fs = std::filesystem;

// Applies to each program separately. A restore runs three in turn, so it can hold the lock for
// about fifteen minutes.
constexpr auto kProgramTimeLimit = std::chrono::minutes(5);
// In bytes, counted from the start of the output, so the earliest messages are the ones kept.
constexpr size_t kMaxProgramMessage = 4000;

// libpq's environment variable for each setting of the connection string.
Result<std::map<std::string, std::string>> connectionEnvironment(const std::string& dsn) {
  // PQconninfoParse returns null on failure and may leave err null as well when memory runs out,
  // hence the fallback text. The message is libpq's allocation and is copied before being freed.
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(dsn.c_str(), &err);
  if (!options) {
    std::string why = err ? err : "out of memory";
    PQfreemem(err);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
      why.pop_back();
    return failure(errorf("the database connection string does not parse: {}", why));
  }
  std::map<std::string, std::string> env;
  Status st;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // A null value means the connection string did not give this setting, so the program's own
    // default applies.
    if (!o->val) continue;
    // Some settings have no environment variable. Refusing is better than dropping one silently,
    // which would let the programs connect differently from the server. The loop breaks instead of
    // returning so that options is still freed.
    if (!o->envvar) {
      st = failure(errorf("the connection setting {} cannot be handed to pg_dump", o->keyword));
      break;
    }
    env[o->envvar] = o->val;
  }
  PQconninfoFree(options);
  if (!st) return failure(st.error());
  return env;
}

// A libpq connection-string value in single quotes.
std::string conninfoValue(std::string_view v) {
  // Inside the quotes a backslash escapes a quote or another backslash: it's becomes 'it\'s'.
  // Without this, a quote in the name would end the value early and the rest would be read as
  // further settings.
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// The newest PostgreSQL client programs on Debian (/usr/lib/postgresql/<major>/bin), else
// whatever PATH finds.
std::string programPath(const std::string& name) {
  std::error_code ec;
  int bestMajor = -1;
  fs::path best;
  // With an error code passed in, a missing directory gives an empty loop instead of an exception,
  // and the bare name is returned.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    std::string dir = entry.path().filename().string();
    int major = 0;
    auto [end, err] = std::from_chars(dir.data(), dir.data() + dir.size(), major);
    // The whole directory name must be a number. Majors are compared as integers, so 16 beats 9,
    // which a text comparison would get wrong.
    if (err != std::errc() || end != dir.data() + dir.size()) continue;
    fs::path candidate = entry.path() / "bin" / name;
    if (major > bestMajor && fs::exists(candidate, ec)) {
      bestMajor = major;
      best = candidate;
    }
  }
  return best.empty() ? name : best.string();
}

// A program that ran and failed still comes back as a Ran, so callers check status as well. An
// error Result means it could not be started or waited for, or ran out of time.
struct Ran {
  int status = -1;       // exit status, or -1 when the program did not end normally
  std::string messages;  // what it wrote on standard error, cut short
};

std::string readCut(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(kMaxProgramMessage, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Shrinks the buffer to what was actually read; a file that cannot be opened gives an empty
  // string.
  text.resize(static_cast<size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Runs `argv` with the parent's environment minus its PG* variables plus `extra`, standard
// input from /dev/null and standard error into `errFile`; killed past the time limit.
Result<Ran> runProgram(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& extra, const fs::path& errFile) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    // Dropping inherited PG variables keeps a stray PGHOST or PGPASSWORD from mixing with the
    // settings in extra.
    if (std::string_view(*e).starts_with("PG")) continue;
    envText.emplace_back(*e);
  }
  for (const auto& [k, v] : extra)
    envText.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // The pointers refer into envText, so nothing may be added to it after this. Both pointer arrays
  // end with a null, as posix_spawnp expects.
  for (std::string& s : envText)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& s : argCopy)
    args.push_back(s.data());
  args.push_back(nullptr);

  // The child's three standard streams are redirected here. Opening errFile with O_TRUNC discards
  // the messages of an earlier run that used the same file.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  // Searches PATH only when the name has no slash, which suits both results of programPath. It
  // returns the error number directly, so rc is reported and not errno.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return failure(errorf("cannot run {}: {}", argv[0], std::strerror(rc)));

  auto deadline = std::chrono::steady_clock::now() + kProgramTimeLimit;
  int wstatus = 0;
  for (;;) {
    // WNOHANG makes this return 0 while the child is still running, so the loop can watch the
    // deadline between short sleeps.
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR)
      return failure(errorf("wait for {}: {}", argv[0], std::strerror(errno)));
    if (std::chrono::steady_clock::now() > deadline) {
      // SIGKILL cannot be caught, so the blocking wait that follows collects the child and leaves
      // no zombie.
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      return failure(
          errorf("{} took longer than {} minutes and was stopped", argv[0],
                 std::chrono::duration_cast<std::chrono::minutes>(kProgramTimeLimit).count()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Ran ran;
  // A program ended by a signal becomes -1, which callers treat as a failure like any other
  // non-zero status.
  ran.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  ran.messages = readCut(errFile);
  return ran;
}

// Without a newline, find gives npos and substr returns the whole text.
std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Chooses the error code from the status: 422 is "invalid_input", anything else "internal". The
// 413 answer needs its own code and calls httpError directly.
Error refusal(int status, std::string message) {
  return httpError(status, status == 422 ? "invalid_input" : "internal", std::move(message));
}

class PgBackups final : public BackupStore {
 public:
  PgBackups(std::shared_ptr<Database> db, fs::path snapshotDir, Clock clock, ArchiveCounts counts,
            std::map<std::string, std::string> env)
      : db_(std::move(db)),
        snapshots_(std::move(snapshotDir)),
        clock_(std::move(clock)),
        counts_(std::move(counts)),
        env_(std::move(env)) {}

  // Each call runs pg_dump anew; saved safety snapshots are not offered here.
  Result<BackupFile> latest() override {
    std::lock_guard lock(mu_);
    std::string name = fmt::format("nolt-backup-{:%Y%m%d-%H%M%S}.dump", now());
    fs::path path = work_ / name;
    if (auto st = dump(path); !st) return failure(st.error());
    BackupFile file{name, readAll(path)};
    std::error_code ec;
    fs::remove(path, ec);
    // Also catches a file that could not be read back, since readAll then returns an empty string.
    if (!file.data.starts_with(kDumpSignature)) {
      return failure(refusal(500, "pg_dump wrote no custom-format dump"));
    }
    return file;
  }

  Result<RestoreReport> restore(std::string_view upload) override {
    if (upload.empty()) return failure(refusal(422, "the dump is empty"));
    if (upload.size() > kMaxDumpBytes) {
      return failure(httpError(
          413, "too_large",
          fmt::format("the dump is over the {} MB limit", kMaxDumpBytes / (1024 * 1024))));
    }
    // Cheap checks on the bytes in memory come first, so an obviously wrong upload is refused
    // without waiting for the lock or starting a program.
    if (!upload.starts_with(kDumpSignature)) {
      return failure(refusal(
          422, "the upload is not a Postgres custom-format dump (it should start with PGDMP)"));
    }
    // After the signature: the format's major, minor and revision numbers, the sizes of an
    // integer and an offset, and the archive kind (1 for custom). pg_restore reads anything
    // older than 1.10 as an ancient archive it cannot restore into a database.
    if (upload.size() < 11 || upload[5] != 1 || static_cast<uint8_t>(upload[6]) < 10 ||
        upload[10] != 1) {
      return failure(refusal(422,
                             "the dump cannot be read: not a custom-format archive that "
                             "this server's pg_restore can restore"));
    }
    std::lock_guard lock(mu_);
    fs::path uploaded = work_ / "upload.dump";
    {
      std::ofstream out(uploaded, std::ios::binary | std::ios::trunc);
      out.write(upload.data(), static_cast<std::streamsize>(upload.size()));
      // Closing before the test flushes the buffer, so a full disk shows up here as a failed
      // stream.
      out.close();
      if (!out) return failure(refusal(500, "cannot keep the uploaded dump"));
    }
    // Removes the uploaded copy on every return from here on, whether the restore succeeds or not.
    struct Cleanup {
      fs::path p;
      ~Cleanup() {
        std::error_code ec;
        fs::remove(p, ec);
      }
    } cleanup{uploaded};

    // A dump pg_restore cannot read is refused before anything is touched.
    auto listed = runProgram({programPath("pg_restore"), "--list", uploaded.string()}, env_,
                             work_ / "list.err");
    if (!listed) return failure(listed.error());
    if (listed->status != 0) {
      return failure(
          refusal(422, fmt::format("the dump cannot be read: {}", firstLine(listed->messages))));
    }

    // Taken after the upload proved readable and before anything is replaced. If the snapshot
    // fails, the restore does not go ahead.
    std::string snapshot = snapshotName();
    if (auto st = dump(snapshots_ / snapshot); !st) {
      return failure(wrap(st.error(), "take the safety snapshot"));
    }

    // One transaction: a restore that fails part-way leaves the database as it was.
    auto ran =
        runProgram({programPath("pg_restore"), "--clean", "--if-exists", "--single-transaction",
                    "--exit-on-error", "--no-owner", "--no-privileges",
                    "--dbname=dbname=" + conninfoValue(db_->databaseName()), uploaded.string()},
                   env_, work_ / "restore.err");
    if (!ran) return failure(ran.error());
    if (ran->status != 0) {
      return failure(refusal(
          500,
          fmt::format("pg_restore failed and the database is unchanged (safety snapshot {}): {}",
                      snapshot, firstLine(ran->messages))));
    }
    // Counted after the restore, so the numbers describe the new data. Without a counting function
    // both are zero.
    auto [quotations, revisions] = counts_ ? counts_() : std::pair<int64_t, int64_t>{0, 0};
    // pg_restore can succeed and still write to standard error; that text is passed on as the
    // warnings.
    return RestoreReport{snapshot, quotations, revisions, ran->messages, ""};
  }

  Status prepare() {
    std::error_code ec;
    fs::create_directories(snapshots_, ec);
    if (ec) return failure(errorf("create {}: {}", snapshots_.string(), ec.message()));
    // mkdtemp replaces the X characters in place, so tmpl holds the real directory name
    // afterwards.
    std::string tmpl = (fs::temp_directory_path(ec) / "nolt-devserver-backup.XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
      return failure(errorf("create a work directory: {}", std::strerror(errno)));
    work_ = tmpl;
    return {};
  }

  ~PgBackups() override {
    std::error_code ec;
    // work_ is empty when prepare() failed before making the directory, and then there is nothing
    // to remove.
    if (!work_.empty()) fs::remove_all(work_, ec);
  }

 private:
  std::chrono::system_clock::time_point now() const {
    return std::chrono::time_point_cast<std::chrono::seconds>(clock_());
  }

  // Finds the first free name, so two restores within one second do not overwrite each other's
  // snapshot: base.dump, then base-2.dump, then base-3.dump. The lock held by restore() keeps the
  // answer valid until the file is written.
  std::string snapshotName() const {
    std::string base = fmt::format("nolt-safety-{:%Y%m%d-%H%M%S}", now());
    std::string name = base + ".dump";
    std::error_code ec;
    for (int n = 2; fs::exists(snapshots_ / name, ec); ++n)
      name = fmt::format("{}-{}.dump", base, n);
    return name;
  }

  // pg_dump of the server's schema into `path`, written beside it first and renamed, so a
  // failed dump never leaves a partial file under the name.
  Status dump(const fs::path& path) {
    // Callers already hold mu_, which is not recursive, so this must not lock it again. The
    // partial file sits in the same directory as the target, which keeps the rename within one
    // file system.
    fs::path partial = path;
    partial += ".partial";
    // A schema pattern in double quotes matches that one name literally.
    auto ran =
        runProgram({programPath("pg_dump"), "--format=custom", "--no-owner", "--no-privileges",
                    "--schema=" + db_->table(), "--file=" + partial.string()},
                   env_, work_ / "dump.err");
    std::error_code ec;
    if (!ran) {
      fs::remove(partial, ec);
      return failure(ran.error());
    }
    if (ran->status != 0) {
      fs::remove(partial, ec);
      return failure(refusal(500, fmt::format("pg_dump failed: {}", firstLine(ran->messages))));
    }
    fs::rename(partial, path, ec);
    if (ec) return failure(refusal(500, fmt::format("keep the dump: {}", ec.message())));
    return {};
  }

  static std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::shared_ptr<Database> db_;
  // Nothing in this class deletes from this directory, so snapshots remain after the server stops.
  fs::path snapshots_;
  Clock clock_;
  ArchiveCounts counts_;
  std::map<std::string, std::string> env_;
  // Private temporary directory for downloads, uploads and error output; set by prepare() and
  // removed by the destructor.
  fs::path work_;
  std::mutex mu_;  // one dump or restore at a time
};

}  // namespace

Result<std::unique_ptr<BackupStore>> pgBackups(std::shared_ptr<Database> db, fs::path snapshotDir,
                                               Clock clock, ArchiveCounts counts) {
  // The connection string has to be read before db is moved into the store below.
  auto env = connectionEnvironment(db->dsn());
  if (!env) return failure(env.error());
  auto backups = std::make_unique<PgBackups>(std::move(db), std::move(snapshotDir),
                                             std::move(clock), std::move(counts), std::move(*env));
  // On failure the half-prepared store is destroyed here and the caller gets only the error.
  if (auto st = backups->prepare(); !st) return failure(st.error());
  return std::unique_ptr<BackupStore>(std::move(backups));
}

}  // namespace nolt::devserver
