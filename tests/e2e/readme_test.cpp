// The README's quick start, run as written: its commands are taken from README.md and run by a
// shell, one by one, as a new member of staff would type them, against the dev server. So the
// README cannot name a command, a flag or a step that does not work.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace nolt::e2e {
namespace {

constexpr const char* kEmail = "you@example.com";
constexpr const char* kNewPassword = "a-new-staff-password";

// The commands of the first indented block under "## Quick start", without blank lines.
std::vector<std::string> quickStart(const std::string& readme) {
  std::istringstream in(readme);
  std::vector<std::string> commands;
  bool inSection = false, inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) {
      if (inSection) break;
      inSection = line == "## Quick start";
      continue;
    }
    if (!inSection) continue;
    if (line.starts_with("    ")) {
      inBlock = true;
      commands.push_back(line.substr(4));
    } else if (inBlock && !line.empty()) {
      break;
    }
  }
  return commands;
}

// Runs `bash -c script` in `dir` with `env`. With `terminalInput`, standard input is a terminal
// (a pseudo-terminal) on which that text is typed, as a password prompt needs; otherwise it is
// /dev/null.
Outcome runShell(const std::string& script, const std::vector<std::string>& env,
                 const std::filesystem::path& dir, const std::string& terminalInput) {
  Outcome o;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return o;
  int master = -1, terminal = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!terminalInput.empty()) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return o;
    terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) return o;
    posix_spawn_file_actions_adddup2(&actions, terminal, 0);
    posix_spawn_file_actions_addclose(&actions, terminal);
    posix_spawn_file_actions_addclose(&actions, master);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> argStore = {"bash", "-euo", "pipefail", "-c", script};
  std::vector<char*> argv, envp;
  for (auto& a : argStore)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = env;
  for (auto& e : envStore)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, "/bin/bash", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]), close(err[1]);
  if (terminal >= 0) close(terminal);
  if (rc != 0) {
    o.err = std::string("spawn failed: ") + std::strerror(rc);
    close(out[0]), close(err[0]);
    if (master >= 0) close(master);
    return o;
  }
  // Typed ahead: the terminal holds the line until the prompt reads it.
  if (master >= 0) {
    [[maybe_unused]] ssize_t n = write(master, terminalInput.data(), terminalInput.size());
  }
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (poll(fds, 2, 60000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char buf[8192];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
        continue;
      }
      (i == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  close(out[0]), close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (master >= 0) close(master);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

TEST(Readme, QuickStartRunsAsWritten) {
  const std::vector<std::string> commands =
      quickStart(testing::readFileOrEmpty(testing::sourceDir() / "README.md"));
  // The steps the quick start promises, each shown by a command of its own.
  for (const char* step : {"nolt login", "nolt schema", "nolt quotations validate",
                           "nolt quotations render", "nolt quotations export", "nolt verify",
                           "nolt quotations reopen", "nolt quotations export --revise"}) {
    EXPECT_TRUE(
        std::ranges::any_of(commands, [&](const std::string& c) { return c.starts_with(step); }))
        << "the quick start has no '" << step << "'";
  }

  DevServer server;
  ASSERT_TRUE(server.ok()) << "the dev server did not start";
  // The account the quick start signs in with is made the way an admin makes one.
  Machine admin;
  ASSERT_EQ(
      admin
          .nolt({"login", "--api", server.url(), "--email", DevServer::kAdmin, "--password-stdin"},
                std::string(DevServer::kPassword) + "\n")
          .status,
      0);
  Outcome added = admin.nolt({"users", "add", "--json", "--email", kEmail, "--name", "New Staff"});
  ASSERT_EQ(added.status, 0) << added.err;
  const std::string invite =
      nlohmann::json::parse(added.out, nullptr, false).value("inviteToken", "");
  ASSERT_FALSE(invite.empty()) << added.out;
  Machine staff;
  Outcome redeemed = staff.nolt({"redeem", invite, "--password-stdin"},
                                std::string(kNewPassword) + "\n", {{"NOLT_API_URL", server.url()}});
  ASSERT_EQ(redeemed.status, 0) << redeemed.err;

  // The member of staff's machine: nolt on the PATH, its own configuration directory, and the
  // server named once in the environment, as a deployment names its own.
  const std::string path = testing::buildDir().string() + ":" + std::getenv("PATH");
  const std::vector<std::string> env = {"PATH=" + path, "HOME=" + staff.home().string(),
                                        "XDG_CONFIG_HOME=" + (staff.home() / "config").string(),
                                        "NOLT_API_URL=" + server.url()};
  std::string code;    // the verification code, once the export has printed it
  std::string number;  // the quote number, likewise
  const std::regex placeholder("<[a-z-]+>");
  for (std::string command : commands) {
    SCOPED_TRACE(command);
    if (command.starts_with("#")) continue;
    if (command.find("<code>") != std::string::npos) {
      ASSERT_FALSE(code.empty()) << "no export printed a verification code before this command";
      command.replace(command.find("<code>"), 6, code);
    }
    for (std::size_t at; (at = command.find("<number>")) != std::string::npos;) {
      ASSERT_FALSE(number.empty()) << "no export printed a quote number before this command";
      command.replace(at, 8, number);
    }
    ASSERT_FALSE(std::regex_search(command, placeholder)) << "a placeholder the test cannot fill";
    const bool prompts = command.starts_with("nolt login");
    Outcome o =
        runShell(command, env, staff.home(), prompts ? std::string(kNewPassword) + "\n" : "");
    ASSERT_EQ(o.status, 0) << o.err << o.out;
    std::smatch m;
    static const std::regex checkIt("Check it with: nolt verify ([A-Za-z0-9_-]+)");
    if (std::regex_search(o.err, m, checkIt)) code = m[1];
    static const std::regex filed("Quotation: +(Q-[0-9-]+)\n");
    if (std::regex_search(o.out, m, filed)) number = m[1];
    // The edit the reader makes between reopening and revising: one more of the first line.
    if (command.starts_with("nolt quotations reopen")) {
      nlohmann::json file =
          nlohmann::json::parse(testing::readFileOrEmpty(staff.home() / "q.json"), nullptr, false);
      ASSERT_TRUE(file.is_object()) << "reopen wrote no input file";
      file["items"][0]["qty"] = file["items"][0]["qty"].get<int>() + 1;
      std::ofstream(staff.home() / "q.json", std::ios::binary) << file.dump(2);
    }
    if (command.starts_with("nolt quotations export --revise")) {
      EXPECT_NE(o.out.find("\nRevision:      02\n"), std::string::npos) << o.out;
    }
  }
  // What the quick start made: the session, the input file, the preview and the filed PDF.
  EXPECT_TRUE(std::filesystem::exists(staff.sessionFile()));
  for (const char* made :
       {"quotation.json", "preview.pdf", "quotation.pdf", "q.json", "q-r2.pdf"}) {
    EXPECT_GT(std::filesystem::file_size(staff.home() / made), 0u) << made;
  }
}

}  // namespace
}  // namespace nolt::e2e
