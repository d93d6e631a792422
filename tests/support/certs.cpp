/*
 * Keys and certificates are made by running the openssl command as a child process in a temporary
 * directory. The constructor creates the authority, and issue() makes a key with a signing request
 * and then has the authority sign it. The first failure is kept in error_ and stops all later
 * commands, so a caller can make everything and check error() once.
 */
#include "certs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <vector>

// POSIX leaves it to the program to declare this; the child gets the environment of the test
// through it.
extern char** environ;

namespace nolt::testing {

TestAuthority::TestAuthority() {
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", (dir_.path() / "ca.key").string(), "-out", caCert().string(), "-days", "2",
           "-subj", "/CN=nolt test authority"});
}

bool TestAuthority::openssl(const std::vector<std::string>& args) {
  // Keeps the first message, which names the cause; later commands would fail only as a result of
  // it.
  if (!error_.empty()) return false;
  const auto log = dir_.path() / "openssl.log";
  // posix_spawnp wants writable char pointers. They point into `store`, so it must be complete
  // before the first is taken: growing it afterwards would move the strings.
  std::vector<std::string> store{"openssl"};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With empty input a prompt ends at once instead of hanging the test. Standard error is joined
  // to output only after output is opened, so both reach the log, which holds the latest command
  // only.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // waitpid runs only if the spawn worked, as `pid` is not valid otherwise.
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    error_ = "openssl " + args.front() + " failed: " + readFileOrEmpty(log);
    return false;
  }
  return true;
}

TestAuthority::Issued TestAuthority::issue(const std::string& name, const std::string& altNames,
                                           int days) {
  const auto base = dir_.path() / name;
  Issued out{base.string() + ".pem", base.string() + ".key"};
  const std::string csr = base.string() + ".csr";
  const std::string ext = base.string() + ".ext";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(ext) << "subjectAltName=" << altNames
                     << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", out.key.string(), "-out", csr, "-subj", "/CN=" + name});
  openssl({"x509", "-req", "-in", csr, "-CA", caCert().string(), "-CAkey",
           (dir_.path() / "ca.key").string(), "-CAcreateserial", "-out", out.cert.string(), "-days",
           std::to_string(days), "-extfile", ext});
  // The paths come back even after a failure, when the files may not exist.
  return out;
}

}  // namespace nolt::testing
