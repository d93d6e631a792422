#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace nolt::e2e {

SpawnVectors::SpawnVectors(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
  argStore_.push_back(program.string());
  argStore_.insert(argStore_.end(), args.begin(), args.end());
  if (const char* path = getenv("PATH")) envStore_.push_back(std::string("PATH=") + path);
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = getenv(keep)) envStore_.push_back(std::string(keep) + "=" + v);
  }
  for (const auto& [k, v] : env)
    envStore_.push_back(k + "=" + v);
  for (auto& a : argStore_)
    argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (auto& e : envStore_)
    envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

namespace {

// Reads both pipes to their end, writing `input` meanwhile, so no side blocks the other.
void pump(int inFd, const std::string& input, int outFd, int errFd, Outcome& o) {
  std::size_t written = 0;
  if (inFd >= 0 && input.empty()) close(inFd), inFd = -1;
  std::vector<pollfd> fds;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen || inFd >= 0) {
    fds.clear();
    if (outOpen) fds.push_back({outFd, POLLIN, 0});
    if (errOpen) fds.push_back({errFd, POLLIN, 0});
    if (inFd >= 0) fds.push_back({inFd, POLLOUT, 0});
    if (poll(fds.data(), fds.size(), 30000) <= 0) break;
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == inFd) {
        ssize_t n = write(inFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n <= 0 || written == input.size()) close(inFd), inFd = -1;
        continue;
      }
      char buf[8192];
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        (p.fd == outFd ? outOpen : errOpen) = false;
        continue;
      }
      (p.fd == outFd ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  if (inFd >= 0) close(inFd);
}

}  // namespace

namespace {

enum class StdinKind { Pipe, Null, Terminal };

// A pseudo-terminal pair in raw mode, so what the program writes arrives byte for byte.
bool openTerminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return false;
  termios t{};
  if (tcgetattr(slave, &t) != 0) return false;
  cfmakeraw(&t);
  return tcsetattr(slave, TCSANOW, &t) == 0;
}

Outcome run(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, const std::string& input, StdinKind kind,
            const std::filesystem::path& workDir, bool outOnTerminal = false) {
  // Close-on-exec, so that a program started at the same time from another thread does not
  // hold these pipes open past this program's end.
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
  // Standard output a terminal: the parent reads the far side in place of the pipe.
  if (outOnTerminal) {
    int master = -1, slave = -1;
    if (!openTerminal(master, slave)) return {};
    close(out[0]), close(out[1]);
    out[0] = master, out[1] = slave;
  }
  // A pseudo-terminal whose typed input is queued before the program starts; the parent keeps
  // the far side open so the program never sees a hang-up while it reads.
  int master = -1;
  int slave = -1;
  if (kind == StdinKind::Terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return {};
    if (!input.empty() && write(master, input.data(), input.size()) < 0) return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (kind == StdinKind::Pipe) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else if (kind == StdinKind::Terminal) {
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_addclose(&actions, slave);
    posix_spawn_file_actions_addclose(&actions, master);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  SpawnVectors vectors(program, args, env);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, vectors.argv(), vectors.envp());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]), close(out[1]), close(err[1]);
  Outcome o;
  if (rc != 0) {
    close(in[1]), close(out[0]), close(err[0]);
    if (slave >= 0) close(slave), close(master);
    o.err = std::string("spawn failed: ") + std::strerror(rc);
    return o;
  }
  signal(SIGPIPE, SIG_IGN);
  if (slave >= 0) close(slave);
  pump(in[1], kind == StdinKind::Pipe ? input : std::string(), out[0], err[0], o);
  close(out[0]), close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (master >= 0) close(master);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

}  // namespace

Outcome runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& input,
                   bool inputIsPipe, const std::filesystem::path& workDir) {
  return run(program, args, env, input, inputIsPipe ? StdinKind::Pipe : StdinKind::Null, workDir);
}

Outcome runOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& typed,
                      const std::filesystem::path& workDir) {
  return run(program, args, env, typed, StdinKind::Terminal, workDir);
}

Outcome runWithOutputOnTerminal(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                const std::filesystem::path& workDir) {
  return run(program, args, env, "", StdinKind::Null, workDir, true);
}

DevServer::DevServer() {
  start({});
}

DevServer::DevServer(const std::vector<std::string>& extraArgs) {
  start(extraArgs);
}

DevServer::DevServer(const std::string& tlsCert, const std::string& tlsKey) : tls_(true) {
  start({"--tls-cert", tlsCert, "--tls-key", tlsKey});
}

void DevServer::start(std::vector<std::string> extraArgs) {
  const auto program = testing::buildDir() / "tools" / "devserver" / "nolt-devserver";
  const auto portFile = dir_.path() / "port";
  const std::string portArg = portFile.string();
  std::vector<std::string> args = {program.string(), "--port",         "0",    "--port-file",
                                   portArg,          "--invite-token", kInvite};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string pw = std::string("NOLT_DEV_PASSWORD=") + kPassword;
  std::vector<char*> envp = {pw.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Seeding renders documents, which takes seconds under the sanitizers on a busy machine;
  // a server that exits is not waited for.
  for (int i = 0; i < 6000 && pid_ > 0; ++i) {
    std::string text = testing::readFileOrEmpty(portFile);
    if (!text.empty()) {
      port_ = std::atoi(text.c_str());
      break;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DevServer::~DevServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
}

Machine::Machine() = default;

std::filesystem::path Machine::sessionFile() const {
  return home() / "config" / "nolt" / "session.json";
}

Outcome Machine::nolt(const std::vector<std::string>& args, const std::string& input,
                      std::map<std::string, std::string> env) const {
  env.emplace("HOME", home().string());
  env.emplace("XDG_CONFIG_HOME", (home() / "config").string());
  return runProgram(testing::buildDir() / "nolt", args, env, input, true, workDir_);
}

Outcome Machine::noltOnTerminal(const std::vector<std::string>& args, const std::string& typed,
                                std::map<std::string, std::string> env) const {
  env.emplace("HOME", home().string());
  env.emplace("XDG_CONFIG_HOME", (home() / "config").string());
  return runOnTerminal(testing::buildDir() / "nolt", args, env, typed, workDir_);
}

Outcome Machine::noltWithOutputOnTerminal(const std::vector<std::string>& args,
                                          std::map<std::string, std::string> env) const {
  env.emplace("HOME", home().string());
  env.emplace("XDG_CONFIG_HOME", (home() / "config").string());
  return runWithOutputOnTerminal(testing::buildDir() / "nolt", args, env, workDir_);
}

Outcome signIn(const Machine& m, const DevServer& server, const std::string& email,
               std::map<std::string, std::string> env) {
  return m.nolt({"login", "--api", server.url(), "--email", email, "--password-stdin"},
                std::string(DevServer::kPassword) + "\n", std::move(env));
}

std::string exampleOf(const std::string& schemaOut) {
  return schemaOut.substr(0, schemaOut.find("\n\nFields\n"));
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, prefix.size(), prefix) == 0) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace nolt::e2e
