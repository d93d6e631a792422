// Feeds server-controlled text to the parsers that read it: a download's Content-Disposition
// and a failed answer's error body. Whatever the input, nothing may crash, and the offered file
// name must stay a bare name in the current directory.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/disposition.h"
#include "api/error_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string name = nolt::api::DownloadFileName(text, "default.dump");
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
  if (name.empty() || name == "." || name == ".." || drive ||
      name.find_first_of("/\\") != std::string::npos) {
    std::abort();
  }
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
  }
  (void)nolt::api::ParseMediaType(text);
  if (nolt::api::ErrorText(text).size() > nolt::api::kMaxMessageBytes) std::abort();
  nolt::api::ErrorDetails details = nolt::api::ErrorDetailsOf(text);
  if (details.Deletion && details.Deletion->Preview.size() > size) std::abort();
  return 0;
}
