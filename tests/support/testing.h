// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files.h"
#include "util/error.h"

namespace nolt::testing {

// Fails the test with the whole error text when `result` holds an error.
#define EXPECT_OK(result)                                                       \
  do {                                                                          \
    const auto& nolt_r_ = (result);                                             \
    EXPECT_TRUE(nolt_r_.has_value()) << "error: " << nolt_r_.error().message(); \
  } while (0)
#define ASSERT_OK(result)                                                       \
  do {                                                                          \
    const auto& nolt_r_ = (result);                                             \
    ASSERT_TRUE(nolt_r_.has_value()) << "error: " << nolt_r_.error().message(); \
  } while (0)

// The keys of a JSON object in the order it holds them: what a test of a key order compares.
template <class Json>
std::vector<std::string> jsonKeys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items())
    keys.push_back(key);
  return keys;
}

// A fresh empty directory removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Descriptors as a command's standard input: the null device (a script's closed input), and a
// pipe (fds[0] reads what fds[1] writes). Closed with closeFd. The same on every system the
// tests are built for.
int openNullInput();
bool makePipe(int fds[2]);
void closeFd(int fd);

}  // namespace nolt::testing
