#include "platform/process.h"

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nolt::platform {
namespace {

#if defined(__GLIBC__)
// A command lives for a moment and builds a few texts of a megabyte or more (the stylesheet
// with its fonts, the document, the PDF). By default each of them gets fresh pages from the
// system and gives them back when freed, and on a virtual machine those page faults cost more
// than the work itself. Freed memory is kept for the next text instead, and on Linux the heap
// it comes from is backed by huge pages where the system offers them, so a long document
// faults in its memory a few large pages at a time instead of thousands of small ones.
void tuneHeap() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The block is carved from the heap's top and handed back to it, where it stays (below the
  // trim threshold) for later allocations; only the advice on its address range remains.
  // Nothing is touched, so nothing is made resident until it is used.
  constexpr std::size_t kHeap = 24 << 20, kHuge = 2 << 20;
  if (void* block = std::malloc(kHeap)) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (at + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (at + kHeap) & ~(kHuge - 1);
    if (last > first) {
      madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // advice only
    }
    std::free(block);
  }
#endif
}
#endif

}  // namespace

// Arguments arrive as bytes, which the program treats as UTF-8; an interrupt's default action
// (the shell reports 130) already leaves no file half-renamed, as every file is written under a
// temporary name first.
std::vector<std::string> startProcess(int argc, char** argv) {
#if defined(__GLIBC__)
  tuneHeap();
#endif
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace nolt::platform
