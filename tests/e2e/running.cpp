#include "running.h"

#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace nolt::e2e {

Running::Running(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const std::filesystem::path& workDir) {
  int out[2], err[2];
  if (pipe(out) != 0) return;
  if (pipe(err) != 0) {
    close(out[0]), close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  // A test run started in the background (where the shell ignores SIGINT) must still be able
  // to interrupt the program as a terminal's Ctrl-C would.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  SpawnVectors vectors(program, args, env);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), &actions, &attr, vectors.argv(), vectors.envp()) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out[1]), close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

Running::~Running() {
  if (pid_ > 0) stop(SIGTERM);
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool Running::pump(std::chrono::milliseconds wait) {
  std::vector<pollfd> fds;
  if (outFd_ >= 0) fds.push_back({outFd_, POLLIN, 0});
  if (errFd_ >= 0) fds.push_back({errFd_, POLLIN, 0});
  if (fds.empty()) return false;
  if (poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) return true;
  for (const auto& p : fds) {
    if (p.revents == 0) continue;
    char buf[8192];
    ssize_t n = read(p.fd, buf, sizeof buf);
    int& fd = p.fd == outFd_ ? outFd_ : errFd_;
    if (n <= 0) {
      close(fd);
      fd = -1;
      continue;
    }
    (p.fd == outFd_ ? out_ : err_).append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

}  // namespace

bool Running::waitFor(bool fromOut, const std::string& text, std::size_t count,
                      std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (occurrences(fromOut ? out_ : err_, text) >= count) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    if (!pump(std::chrono::milliseconds(100))) return false;
  }
}

bool Running::waitForOut(const std::string& text, std::size_t count,
                         std::chrono::seconds deadline) {
  return waitFor(true, text, count, deadline);
}

bool Running::waitForErr(const std::string& text, std::size_t count,
                         std::chrono::seconds deadline) {
  return waitFor(false, text, count, deadline);
}

int Running::stop(int sig) {
  if (pid_ <= 0) return -1;
  kill(pid_, sig);
  // The pipes close as the program ends; one that will not is ended the hard way.
  for (int waited = 0; pump(std::chrono::milliseconds(1000)); ++waited) {
    if (waited == 60) kill(pid_, SIGKILL);
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Running::out() {
  pump(std::chrono::milliseconds(0));
  return out_;
}

std::string Running::err() {
  pump(std::chrono::milliseconds(0));
  return err_;
}

}  // namespace nolt::e2e
