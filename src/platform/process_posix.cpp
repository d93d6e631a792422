#include "platform/process.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nolt::platform {

// Arguments arrive as bytes, which the program treats as UTF-8; an interrupt's default action
// (the shell reports 130) already leaves no file half-renamed, as every file is written under a
// temporary name first.
std::vector<std::string> startProcess(int argc, char** argv) {
#if defined(__GLIBC__)
  // A command lives for a moment and builds a few texts of a megabyte or more (the stylesheet
  // with its fonts, the document, the PDF). By default each of them gets fresh pages from the
  // system and gives them back when freed, and on a virtual machine those page faults cost
  // more than the work itself. Keeping freed memory for the next text is the better trade.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace nolt::platform
