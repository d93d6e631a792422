// Mutated documents through the text reader that checks a file before it is attached: no crash,
// no read outside the input, and no more inflated than its limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "post/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  (void)nolt::post::documentText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
