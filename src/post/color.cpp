/*
 * Reads colour texts into packed 24-bit numbers, and from those into writer colours with channels
 * from 0 to 1.
 */
#include "post/color.h"

namespace nolt::post {

uint32_t parseHex(std::string_view colour) {
  uint32_t v = 0;
  // substr(1) throws on an empty text, so that case returns first; a lone "#" has no digits and
  // gives 0.
  if (colour.empty()) return 0;
  std::string_view digits = colour.substr(1, 6);
  for (char c : digits) {
    uint32_t d = 0;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    v = v * 16 + d;
  }
  return v;
}

std::optional<pdf::Color> colorOf(std::string_view colour) {
  if (colour.empty()) return std::nullopt;
  uint32_t v = parseHex(colour);
  return pdf::Color{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

}  // namespace nolt::post
