#include "testing.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nolt::testing {

std::filesystem::path sourceDir() {
  const char* dir = std::getenv("NOLT_SOURCE_DIR");
  return dir ? dir : NOLT_DEFAULT_SOURCE_DIR;
}

std::filesystem::path buildDir() {
  const char* dir = std::getenv("NOLT_BUILD_DIR");
  return dir ? dir : NOLT_DEFAULT_BUILD_DIR;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "nolt-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string readFileOrEmpty(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace nolt::testing
