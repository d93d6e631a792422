#include <cstdlib>

#include "platform/paths.h"
#include "util/quote.h"

namespace nolt::platform {

// File names are bytes here; the program's text is taken as they are.
std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  return path.native();
}

std::optional<std::string> getEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string writeNameProblem(std::string_view) {
  return {};
}

std::string quotePath(std::string_view path) {
  return quote(path);
}

}  // namespace nolt::platform
