// Arbitrary bytes as a stored revision's input: turning it back into an input file must never
// crash or give a long message, a file it writes must be one the reader accepts, and the request
// that file makes must come back unchanged when it is filed and reopened in turn.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/revise.h"
#include "util/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto stored = nolt::ParseJSON<nlohmann::json>(bytes);
  if (!stored) return 0;
  std::vector<std::string> dropped;
  auto text = nolt::cli::reopenedInputText(*stored, &dropped);
  if (!text) {
    if (text.error().message().size() > 400) __builtin_trap();
    return 0;
  }
  auto doc = nolt::cli::ParseInputDoc(*text);
  if (!doc) __builtin_trap();
  auto request = nolt::cli::toQuotationInput(*doc);
  if (!request) __builtin_trap();
  auto again = nolt::cli::reopenedInputText(nolt::core::toJson(*request), nullptr);
  if (!again) __builtin_trap();
  auto reread = nolt::cli::ParseInputDoc(*again);
  if (!reread) __builtin_trap();
  auto same = nolt::cli::toQuotationInput(*reread);
  if (!same || !(*same == *request)) __builtin_trap();
  return 0;
}
