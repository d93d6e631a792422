// Arbitrary bytes as a quotation input file: the reader must never crash, must end every
// failure in a short message, and a file it accepts must convert into a priced request.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/inputfile.h"
#include "util/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The shared JSON reader in both its forms: never deeper than the limit, never a long message.
  for (auto extent : {nolt::JSONText::FirstValue, nolt::JSONText::Whole}) {
    auto plain = nolt::ParseJSON<nlohmann::json>(bytes, extent);
    auto ordered = nolt::ParseJSON<nlohmann::ordered_json>(bytes, extent);
    if (plain.has_value() != ordered.has_value()) __builtin_trap();
    if (!plain && plain.error().message().size() > 400) __builtin_trap();
    if (plain) {
      (void)nolt::describeJSON(*plain);
      (void)plain->dump();  // recursive: safe only because the depth is bounded
    }
  }
  auto doc = nolt::cli::ParseInputDoc(bytes);
  if (!doc) {
    if (doc.error().message().size() > 400) __builtin_trap();
    return 0;
  }
  (void)nolt::cli::toQuotationInput(*doc);
  return 0;
}
