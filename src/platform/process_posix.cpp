#include "platform/process.h"

namespace nolt::platform {

// Arguments arrive as bytes, which the program treats as UTF-8; an interrupt's default action
// (the shell reports 130) already leaves no file half-renamed, as every file is written under a
// temporary name first.
std::vector<std::string> startProcess(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace nolt::platform
