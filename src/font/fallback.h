// The bundled faces tried, glyph by glyph, for the characters Inter lacks: Noto Sans Arabic and
// Noto Sans Hebrew (regular and bold), then Droid Sans Fallback for Chinese and Japanese. Droid's
// full face has no Hangul syllables, so Korean letters come from NanumSquare (regular and bold).
// They are stored compressed in the program and inflated and read only when a document first
// needs one, so a Latin document and the program's start cost nothing more.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "font/hbshape.h"

namespace nolt::font {

// The fallback faces, in the order they are tried.
enum class Fallback : uint8_t {
  ArabicRegular,
  ArabicBold,
  HebrewRegular,
  HebrewBold,
  Cjk,
  KoreanRegular,
  KoreanBold
};
inline constexpr std::size_t kFallbackCount = 7;

struct FallbackInfo {
  std::string_view file;    // its name in the fonts file system (zlib-compressed TrueType)
  std::string_view family;  // the writer family it is embedded under
};

// By Fallback value.
inline constexpr std::array<FallbackInfo, kFallbackCount> kFallbacks{{
    {"assets/noto-sans-arabic-regular.ttf.z", "notoarabic"},
    {"assets/noto-sans-arabic-bold.ttf.z", "notoarabicb"},
    {"assets/noto-sans-hebrew-regular.ttf.z", "notohebrew"},
    {"assets/noto-sans-hebrew-bold.ttf.z", "notohebrewb"},
    {"assets/droid-sans-fallback.ttf.z", "droidsans"},
    {"assets/nanum-square-regular.ttf.z", "nanumsquare"},
    {"assets/nanum-square-bold.ttf.z", "nanumsquareb"},
}};

// One fallback face once inflated: its TrueType bytes and its HarfBuzz face over them.
struct FallbackFace {
  std::vector<uint8_t> bytes;
  std::unique_ptr<HbFace> shaping;
};

// The fallback faces of one engine. Read-only once built except for the lazy loading, which is
// guarded per face, so it may be shared between threads.
class Fallbacks {
 public:
  // No faces until they are provided.
  Fallbacks() = default;
  Fallbacks(const Fallbacks&) = delete;
  Fallbacks& operator=(const Fallbacks&) = delete;

  // Gives face `f` its compressed bytes, which must outlive this object. Only while the
  // object is being built, before any other call.
  void Provide(Fallback f, std::span<const uint8_t> compressed) {
    slots_[static_cast<std::size_t>(f)].compressed = compressed;
  }

  // The face, inflated and read on first use; null when it is left out or does not read.
  const FallbackFace* face(Fallback f) const;

  // The first face for the style that has `c` (bold text in the bold faces where there are
  // some, all of it in the one CJK face), loading faces in order until one has it; nothing when
  // none does. Korean letters go to the Korean face first, so a name is never drawn in two.
  std::optional<Fallback> faceFor(char32_t c, bool bold) const;

 private:
  struct Slot {
    std::span<const uint8_t> compressed;
    mutable std::once_flag once;
    mutable std::optional<FallbackFace> loaded;
  };
  std::array<Slot, kFallbackCount> slots_;
};

// Inflates a compressed face: a 4-byte big-endian size and then a zlib stream of exactly that
// many bytes. Nothing when the data is damaged or the size is beyond what a face can be.
std::optional<std::vector<uint8_t>> inflateFace(std::span<const uint8_t> compressed);

}  // namespace nolt::font
