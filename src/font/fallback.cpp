/*
 * Finds the fallback face that can draw a character, loading faces on demand. The search walks the
 * faces for the style, and each one it reaches is inflated and opened for shaping once, then kept
 * in its slot. A face that fails to load is passed over.
 */
#include "font/fallback.h"

#include <string>
#include <string_view>

#include "pdf/flate.h"

namespace nolt::font {
namespace {

// The largest face inflated: well above the CJK face's 4 MB, far below what would hurt.
constexpr uint32_t kMaxFaceBytes = 32u << 20;

// Hangul syllables and jamo.
bool isHangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF);
}

}  // namespace

std::optional<std::vector<uint8_t>> inflateFace(std::span<const uint8_t> compressed) {
  if (compressed.size() < 4) return std::nullopt;
  uint32_t size = static_cast<uint32_t>(compressed[0]) << 24 |
                  static_cast<uint32_t>(compressed[1]) << 16 |
                  static_cast<uint32_t>(compressed[2]) << 8 | compressed[3];
  if (size == 0 || size > kMaxFaceBytes) return std::nullopt;
  auto inflated = pdf::Inflate(std::string_view(
      reinterpret_cast<const char*>(compressed.data()) + 4, compressed.size() - 4));
  if (!inflated || inflated->size() != size) return std::nullopt;
  return std::vector<uint8_t>(inflated->begin(), inflated->end());
}

const FallbackFace* Fallbacks::face(Fallback f) const {
  const Slot& s = slots_[static_cast<std::size_t>(f)];
  // A failed load also uses up the flag, so later calls return null without inflating again.
  // Threads arriving during a load wait here until the slot is settled.
  std::call_once(s.once, [&s] {
    auto bytes = inflateFace(s.compressed);
    if (!bytes) return;
    FallbackFace face{std::move(*bytes), nullptr};
    // The HarfBuzz face reads the vector's buffer, which moving the face keeps in place.
    face.shaping = HbFace::Open(face.bytes);
    // Filled only when shaping opened, so faceFor can use it without a null check.
    if (face.shaping) s.loaded.emplace(std::move(face));
  });
  return s.loaded ? &*s.loaded : nullptr;
}

std::optional<Fallback> Fallbacks::faceFor(char32_t c, bool bold) const {
  const Fallback korean = bold ? Fallback::KoreanBold : Fallback::KoreanRegular;
  const Fallback order[] = {bold ? Fallback::ArabicBold : Fallback::ArabicRegular,
                            bold ? Fallback::HebrewBold : Fallback::HebrewRegular, Fallback::Cjk,
                            korean};
  // Bold U+AC00 is looked up in KoreanBold before the Arabic, Hebrew or CJK faces are loaded; if
  // it is missing there, the full order is tried.
  if (isHangul(c)) {
    const FallbackFace* face = this->face(korean);
    if (face && face->shaping->has(c)) return korean;
  }
  for (Fallback f : order) {
    const FallbackFace* face = this->face(f);
    if (face && face->shaping->has(c)) return f;
  }
  return std::nullopt;
}

}  // namespace nolt::font
