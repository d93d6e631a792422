// A program left running while a test works beside it, for commands that go on until they
// are interrupted.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace nolt::e2e {

// A program left running while the test works beside it: its standard output and error are
// collected as they come, and it is waited for when the object goes away (after SIGTERM, if
// it is still running then).
class Running {
 public:
  Running(const std::filesystem::path& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, const std::filesystem::path& workDir = {});
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits until standard output holds `text` at least `count` times, or until the deadline (a
  // generous one: the wait ends as soon as the text is there). False when it never came or
  // the program ended first.
  bool waitForOut(const std::string& text, std::size_t count = 1,
                  std::chrono::seconds deadline = std::chrono::seconds(60));
  bool waitForErr(const std::string& text, std::size_t count = 1,
                  std::chrono::seconds deadline = std::chrono::seconds(60));
  // Sends `sig` and waits for the program to end; its exit status, or 128 + the signal.
  int stop(int sig);
  std::string out();
  std::string err();

 private:
  bool waitFor(bool fromOut, const std::string& text, std::size_t count,
               std::chrono::seconds deadline);
  // Reads what is waiting on the pipes for at most `wait`; false once both are closed.
  bool pump(std::chrono::milliseconds wait);

  int pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_, err_;
};

}  // namespace nolt::e2e
