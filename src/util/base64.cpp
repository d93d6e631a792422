/*
 * Converts bytes to padded Base64 and back, three bytes against four characters at a time, with
 * the short final group handled apart on the way out and recognised by its padding on the way in.
 */
#include "util/base64.h"

namespace nolt {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64Std(std::span<const uint8_t> data) {
  // Written through a pointer into a string sized once: the embedded fonts make this the
  // largest text a command builds, and appending a character at a time cost more than the rest
  // of start-up.
  std::string out((data.size() + 2) / 3 * 4, '\0');
  char* to = out.data();
  const uint8_t* from = data.data();
  const uint8_t* const whole = from + data.size() / 3 * 3;
  for (; from != whole; from += 3, to += 4) {
    // Three bytes fill 24 bits, so the top shift leaves at most 63 and needs no mask. The bytes 4D
    // 61 6E become "TWFu".
    const uint32_t v = (uint32_t{from[0]} << 16) | (uint32_t{from[1]} << 8) | from[2];
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[(v >> 12) & 63];
    to[2] = kAlphabet[(v >> 6) & 63];
    to[3] = kAlphabet[v & 63];
  }
  // The missing low bytes count as zero bits: a lone 4D gives the indices 19 and 16, hence "TQ==".
  if (const std::size_t rest = data.size() % 3; rest > 0) {
    uint32_t v = uint32_t{from[0]} << 16;
    if (rest == 2) v |= uint32_t{from[1]} << 8;
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[(v >> 12) & 63];
    to[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    to[3] = '=';
  }
  return out;
}

std::string base64Std(std::string_view data) {
  return base64Std(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

std::optional<std::vector<uint8_t>> base64StdDecode(std::string_view text) {
  // Empty text passes and decodes to an empty vector, not to nullopt.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the final quartet; anywhere else "=" reaches
      // valueOf and is refused as -1.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      // Once padding has begun nothing but "=" may follow, so "TQ=A" is refused.
      if (pad > 0) return std::nullopt;
      v[k] = valueOf(c);
      if (v[k] < 0) return std::nullopt;
    }
    const uint32_t n =
        (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.push_back(static_cast<uint8_t>(n >> 16));
    // Each "=" drops one byte from the end: "TQ==" yields one byte, "TWE=" two.
    if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

}  // namespace nolt
