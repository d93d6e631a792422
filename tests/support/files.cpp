#include "files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nolt::testing {

// CTest names both directories in the environment; a program started by hand falls back on the
// ones this build was configured with.
std::filesystem::path sourceDir() {
  const char* dir = std::getenv("NOLT_SOURCE_DIR");
  return dir ? dir : NOLT_DEFAULT_SOURCE_DIR;
}

std::filesystem::path buildDir() {
  const char* dir = std::getenv("NOLT_BUILD_DIR");
  return dir ? dir : NOLT_DEFAULT_BUILD_DIR;
}

std::string readFileOrEmpty(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace nolt::testing
