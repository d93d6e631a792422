// Drives the built program and the loopback dev server as separate processes, as a user would.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing.h"

namespace nolt::e2e {

// The argument and environment vectors for spawning a test program: `program` and `args`, and
// an environment cleared down to PATH, the sanitizers' options and `env`. Not copied: the
// pointers refer to its own strings.
class SpawnVectors {
 public:
  SpawnVectors(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env);
  SpawnVectors(const SpawnVectors&) = delete;
  SpawnVectors& operator=(const SpawnVectors&) = delete;
  char* const* argv() { return argv_.data(); }
  char* const* envp() { return envp_.data(); }

 private:
  std::vector<std::string> argStore_, envStore_;
  std::vector<char*> argv_, envp_;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args`, standard input fed from `input` (or /dev/null), and the
// environment cleared down to PATH plus `env`, in `workDir` when it is not empty.
Outcome runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& input = "",
                   bool inputIsPipe = true, const std::filesystem::path& workDir = {});

// As runProgram, with standard input a pseudo-terminal on which `typed` is already waiting, as
// if typed at the keyboard; standard output and error are still captured apart.
Outcome runOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& typed,
                      const std::filesystem::path& workDir = {});

// As runProgram with standard input the null device and standard output a pseudo-terminal in
// raw mode, read byte for byte as the program wrote it.
Outcome runWithOutputOnTerminal(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                const std::filesystem::path& workDir = {});

// A nolt-devserver on a free loopback port, stopped when the object goes away.
class DevServer {
 public:
  // Seeded accounts all share this password.
  static constexpr const char* kPassword = "correct-horse-42";
  static constexpr const char* kStaff = "staff@example.test";
  static constexpr const char* kAdmin = "admin@example.test";
  static constexpr const char* kInvite = "invite-e2e-0001";

  DevServer();
  // `extraArgs` go to nolt-devserver after the ones every run gets.
  explicit DevServer(const std::vector<std::string>& extraArgs);
  // Serving HTTPS with this certificate chain and key (PEM files).
  DevServer(const std::string& tlsCert, const std::string& tlsKey);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
  }

 private:
  void start(std::vector<std::string> extraArgs);

  bool tls_ = false;
  testing::TempDir dir_;
  int pid_ = -1;
  int port_ = 0;
};

// A user's machine: its own home and configuration directory, and nolt run from it.
class Machine {
 public:
  Machine();
  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path sessionFile() const;

  // Runs build/nolt with HOME and XDG_CONFIG_HOME pointing here, plus `env`, in the working
  // directory set by setWorkDir (else the test's own).
  Outcome nolt(const std::vector<std::string>& args, const std::string& input = "",
               std::map<std::string, std::string> env = {}) const;
  // The same with standard input a terminal on which `typed` waits.
  Outcome noltOnTerminal(const std::vector<std::string>& args, const std::string& typed,
                         std::map<std::string, std::string> env = {}) const;
  // The same with standard output a terminal.
  Outcome noltWithOutputOnTerminal(const std::vector<std::string>& args,
                                   std::map<std::string, std::string> env = {}) const;
  void setWorkDir(std::filesystem::path dir) { workDir_ = std::move(dir); }

 private:
  testing::TempDir home_;
  std::filesystem::path workDir_;
};

// `nolt login` on `m` against `server` as the seeded account `email`, its password piped in.
Outcome signIn(const Machine& m, const DevServer& server, const std::string& email,
               std::map<std::string, std::string> env = {});

// The example input of `nolt schema`'s output, without the field reference printed after it.
std::string exampleOf(const std::string& schemaOut);

// The lines of `text` that start with `prefix`, such as a run's "hint: " lines.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix);

}  // namespace nolt::e2e
