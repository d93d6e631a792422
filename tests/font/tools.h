// Reading the shipped faces and running the external font tools that judge our output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing.h"

namespace nolt::font::testfont {

inline std::vector<uint8_t> readFace(const std::string& name) {
  std::string bytes = testing::readFileOrEmpty(testing::sourceDir() / "assets" / "fonts" / name);
  return {bytes.begin(), bytes.end()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The argument in single quotes for /bin/sh.
inline std::string shellQuote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline CommandResult run(const std::string& command) {
  CommandResult result;
#ifdef _WIN32
  // The Windows build's tests run under Wine, where the Linux tools are not to be had; the tests
  // that call them are filtered out there (tests/windows/linux-only.txt).
  (void)command;
  return result;
#else
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
    result.output.append(buf, n);
  result.status = pclose(pipe);
  return result;
#endif
}

// The system interpreter, which is the one the Debian fontTools package serves.
inline const char* kPython = "/usr/bin/python3";

}  // namespace nolt::font::testfont
