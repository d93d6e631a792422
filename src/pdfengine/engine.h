// The layout engine: the three Inter faces parsed once, their shapers, and the colour palette
// every drawing step reads. Text is measured only with our own shaper, never with the PDF
// writer's metrics, so what layout measures is exactly what drawing places.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "font/chain.h"
#include "font/fallback.h"
#include "font/shape.h"
#include "pdf/truetype.h"
#include "pdfengine/layoutinput.h"
#include "post/widths.h"
#include "render/content.h"
#include "util/error.h"
#include "vocab/theme.h"

namespace nolt::pdfengine {

// The names under which the faces are looked up in the fonts file system.
inline constexpr std::string_view kRegularFaceName = "assets/inter-medium.ttf";
inline constexpr std::string_view kBoldFaceName = "assets/inter-bold.ttf";
inline constexpr std::string_view kItalicFaceName = "assets/inter-italic.ttf";

// The family names under which the faces are registered with the writer; they are the
// /BaseFont of each embedded font, and the width repair finds its table by them.
inline constexpr std::string_view kRegularFamily = "inter";
inline constexpr std::string_view kBoldFamily = "interb";
inline constexpr std::string_view kItalicFamily = "interi";

// Faces, shapers and raw bytes: built once and shared read-only by every copy of an engine.
struct Faces {
  Faces() = default;
  Faces(const Faces&) = delete;  // the spans below may point into `owned`
  Faces& operator=(const Faces&) = delete;

  pdf::TrueTypeFont regular, bold, italic;
  font::Shaper regularShape, boldShape, italicShape;
  // The faces' bytes: the program's own when the fonts are compiled in, else `owned`.
  std::span<const uint8_t> regularData, boldData, italicData;
  std::vector<uint8_t> owned[3];
  // Glyph advances by writer family, for the width repair of every document; filled with the
  // shapers, so every render repairs its widths with the advances it was measured with.
  post::AdvanceTables advances;
  // The faces tried after Inter, and each style's way through them: bold text takes the bold
  // fallback faces, italic the regular ones (none of them has an italic).
  font::Fallbacks fallbacks;
  std::vector<uint8_t> ownedFallbacks[font::kFallbackCount];
  font::FaceChain regularChain, boldChain, italicChain;
};

class Engine {
 public:
  // Copies share the faces; only the palette is their own.
  Engine(std::shared_ptr<const Faces> faces, vocab::theme::Palette pal)
      : faces_(std::move(faces)), pal_(std::move(pal)) {}

  // Resolves the theme into this engine's palette. Not for an engine shared between threads.
  void SetTheme(const vocab::theme::Theme& theme);
  // A copy sharing faces and shapers whose palette is the theme's; this engine is unchanged.
  Engine WithTheme(const vocab::theme::Theme& theme) const;

  // The finished PDF of one document. Fails with the layout, subsetting, drawing and
  // post-processing errors in pipeline order; no partial document is ever returned.
  [[nodiscard]] Result<std::string> Render(const Input& in) const;

  // The style's faces, Inter first; everything the engine measures and draws goes through them.
  const font::FaceChain& ShapeFor(bool bold) const;
  // Italic wins over bold.
  const font::FaceChain& shapeFor(bool bold, bool italic) const;
  double widthFor(std::string_view text, double sizePt, bool bold, bool italic) const;
  double Width(std::string_view text, double sizePt, bool bold) const;
  // The width of text drawn with `tracking` extra points after every glyph, the last included.
  double WidthTracked(std::string_view text, double sizePt, bool bold, double tracking) const;
  // Greedy whole-word line breaking; never empty. A word wider than maxW starts a new line and
  // is broken at the last character that fits (see breakWord); a line exactly maxW wide fits.
  std::vector<std::string> Wrap(std::string_view text, double sizePt, double maxW,
                                bool bold = false) const;

  // Whether the document can show `c`: a character of Inter or of a fallback face, or a control
  // character (drawn as a space). The styles cover the same characters.
  bool Draws(char32_t c) const { return faces_->regularChain.Draws(c); }

  const vocab::theme::Palette& pal() const { return pal_; }
  const Faces& faces() const { return *faces_; }

 private:
  std::shared_ptr<const Faces> faces_;
  vocab::theme::Palette pal_;
};

// `word` cut into pieces no wider than maxW, each ending at the last glyph that fits (at least one
// glyph a piece, so a glyph wider than maxW stands alone); never empty.
std::vector<std::string> breakWord(const font::FaceChain& shaper, std::string_view word,
                                   double sizePt, double maxW);

// Reads the regular, bold and italic faces by name from `fonts`, in that order, and builds the
// engine with the default theme. The fallback faces are taken by the names of font::kFallbacks
// where `fonts` has them (read, not yet inflated); one it lacks is simply not tried. Fails with
// "load regular face %q: ..." (bold, italic) when a file cannot be read and "parse regular face:
// ..." when the TrueType reader refuses it.
[[nodiscard]] Result<Engine> NewEngine(const render::FileSystem& fonts,
                                       std::string_view regularName, std::string_view boldName,
                                       std::string_view italicName);

}  // namespace nolt::pdfengine
