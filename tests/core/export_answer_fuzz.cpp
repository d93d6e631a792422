// Arbitrary bytes as the server's answer to a filing: the reader must accept or refuse without
// crashing or throwing, keep its message short, accept only what the document can hold (a
// revision the PDF prints, a record id that is not negative), and what it accepts must read back
// the same from its own JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/quotation_export.h"
#include "util/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = nolt::ParseJSON<nlohmann::json>(text);
  if (!v) return 0;
  (void)nolt::core::answeredQuoteNumber(*v);
  auto answer = nolt::core::readExportAnswer(*v);
  if (!answer) {
    if (answer.error().message().size() > 200) std::abort();
    return 0;
  }
  if (answer->ID < 0 || answer->Revision < 0 || answer->Revision > INT16_MAX) std::abort();
  const auto written = nolt::fields::write<nlohmann::json>(*answer);
  auto again = nolt::core::readExportAnswer(written);
  if (!again || nolt::fields::write<nlohmann::json>(*again) != written) std::abort();
  return 0;
}
