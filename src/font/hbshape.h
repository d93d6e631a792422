// The HarfBuzz adapter: shaping of the runs the fallback faces draw (Arabic joining and
// ligatures, Hebrew marks, CJK), with HarfBuzz kept out of every other file. The Inter runs keep
// our own shaper, so Latin text is placed exactly as before.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace nolt::font {

// One glyph of a shaped run, in visual order; positions in font units.
struct ShapedGlyph {
  uint16_t gid = 0;
  uint32_t cluster = 0;  // index into the run's code points of the first character it draws
  int32_t xAdvance = 0, xOffset = 0, yOffset = 0;
};

// A face as HarfBuzz reads it, over bytes that must outlive it. Shaping is thread-safe: the
// face is not changed after Open.
class HbFace {
 public:
  // The face of a TrueType file, or null when HarfBuzz finds no glyphs in it.
  static std::unique_ptr<HbFace> Open(std::span<const uint8_t> bytes);
  ~HbFace();
  HbFace(const HbFace&) = delete;
  HbFace& operator=(const HbFace&) = delete;

  unsigned upem() const { return upem_; }
  // The glyph the face's character map gives `c`, or 0 when it has none (format 12 included).
  uint16_t nominal(char32_t c) const;
  bool has(char32_t c) const { return nominal(c) != 0; }

  // `text` shaped right to left (glyphs then come in visual order, last character first) or left
  // to right, with the face's default features and a fixed language, so the result does not
  // depend on the machine's locale.
  std::vector<ShapedGlyph> Shape(std::u32string_view text, bool rtl) const;

 private:
  struct Impl;
  explicit HbFace(std::unique_ptr<Impl> impl, unsigned upem);
  std::unique_ptr<Impl> impl_;
  unsigned upem_ = 0;
};

}  // namespace nolt::font
