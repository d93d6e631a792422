// The repository, the build directory and reading a file: what the test programs, the fuzzers
// and the benchmarks share, without the test framework.
#pragma once

#include <filesystem>
#include <string>

namespace nolt::testing {

// The repository's top directory (for assets and fixtures).
std::filesystem::path sourceDir();
// The build directory (for the built programs).
std::filesystem::path buildDir();

std::string readFileOrEmpty(const std::filesystem::path& path);

}  // namespace nolt::testing
