#include "pdfengine/engine.h"

#include <algorithm>

#include "util/quote.h"
#include "util/text.h"
#include "util/utf8.h"

namespace nolt::pdfengine {
namespace {

// The words of `text`, split at runs of Unicode white space (the no-break space included).
std::vector<std::string_view> words(std::string_view text) {
  // The views point into `text` and are valid only as long as its bytes are. `start` is npos
  // between words and otherwise the byte offset where the current word began.
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune r = utf8::decode(text, pos);
    // Bytes that do not decode count as part of a word, so they never cause a split.
    bool space = r.valid && isSpaceRune(r.value);
    if (space && start != std::string_view::npos) {
      out.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = pos;
    }
    pos += r.width;
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

// Chinese and Japanese are written without spaces: a line may break before or after any of their
// characters (ideographs, kana, their punctuation and full-width forms).
bool breaksAround(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that must not begin a line (closing marks, the small kana's iteration marks) or
// end one (opening marks).
bool noBreakBefore(char32_t c) {
  return std::u32string_view(
             U"、。，．：；？！）」』】〕〉》〙〗～ー・゛゜ゝゞヽヾ々"
             U"ぁぃぅぇぉっゃゅょァィゥェォッャュョ)]},.:;?!%")
             .find(c) != std::u32string_view::npos;
}
bool noBreakAfter(char32_t c) {
  return std::u32string_view(U"（「『【〔〈《〘〖([{").find(c) != std::u32string_view::npos;
}

// The pieces of one word between which a line may break: the word itself unless it holds
// Chinese or Japanese characters. The pieces are rejoined without a space.
std::vector<std::string_view> breakUnits(std::string_view word) {
  // Everything that breaks around starts with a lead byte of E2 or above.
  if (std::none_of(word.begin(), word.end(),
                   [](char ch) { return static_cast<unsigned char>(ch) >= 0xE2; })) {
    return {word};
  }
  std::vector<std::string_view> units;
  std::size_t start = 0;
  char32_t prev = 0;
  for (std::size_t pos = 0; pos < word.size();) {
    utf8::Rune r = utf8::decode(word, pos);
    if (pos > start && (breaksAround(prev) || breaksAround(r.value)) && !noBreakBefore(r.value) &&
        !noBreakAfter(prev)) {
      units.push_back(word.substr(start, pos - start));
      start = pos;
    }
    prev = r.value;
    pos += r.width;
  }
  units.push_back(word.substr(start));
  return units;
}

}  // namespace

std::vector<std::string> breakWord(const font::FaceChain& shaper, std::string_view word,
                                   double sizePt, double maxW) {
  std::vector<std::string> pieces;
  std::string piece;
  double origin = 0;
  // One shaping of the whole word: each glyph keeps its ligature and kerning, and the pieces cost
  // linear time even for a word of many thousand characters.
  for (const font::GlyphRun& g : shaper.Shape(word, sizePt)) {
    if (!piece.empty() && g.dx + g.advance - origin > maxW) {
      pieces.push_back(std::exchange(piece, {}));
      origin = g.dx;
    }
    piece += g.text;
  }
  pieces.push_back(std::move(piece));
  return pieces;
}

void Engine::SetTheme(const vocab::theme::Theme& theme) {
  pal_ = theme.Resolve();
}

Engine Engine::WithTheme(const vocab::theme::Theme& theme) const {
  return Engine(faces_, theme.Resolve());
}

const font::FaceChain& Engine::ShapeFor(bool bold) const {
  return bold ? faces_->boldChain : faces_->regularChain;
}

const font::FaceChain& Engine::shapeFor(bool bold, bool italic) const {
  return italic ? faces_->italicChain : ShapeFor(bold);
}

double Engine::widthFor(std::string_view text, double sizePt, bool bold, bool italic) const {
  return shapeFor(bold, italic).ShapeWidth(text, sizePt);
}

double Engine::Width(std::string_view text, double sizePt, bool bold) const {
  return ShapeFor(bold).ShapeWidth(text, sizePt);
}

double Engine::WidthTracked(std::string_view text, double sizePt, bool bold,
                            double tracking) const {
  auto glyphs = ShapeFor(bold).Shape(text, sizePt);
  // back() below needs at least one glyph.
  if (glyphs.empty()) return 0;
  // The last glyph's offset plus its advance is the width without tracking: five glyphs 30 wide
  // with tracking 0.5 give 32.5.
  return glyphs.back().dx + glyphs.back().advance + tracking * static_cast<double>(glyphs.size());
}

std::vector<std::string> Engine::Wrap(std::string_view text, double sizePt, double maxW,
                                      bool bold) const {
  const font::FaceChain& shaper = ShapeFor(bold);
  std::vector<std::string> lines;
  std::string current;
  for (std::string_view whole : words(text)) {
    std::vector<std::string_view> units = breakUnits(whole);
    for (std::size_t k = 0; k < units.size(); ++k) {
      std::string_view word = units[k];
      std::string candidate = current;
      if (!candidate.empty() && k == 0) candidate += ' ';
      candidate += word;
      if (current.empty() || shaper.ShapeWidth(candidate, sizePt) <= maxW) {
        current = std::move(candidate);
      } else {
        lines.push_back(std::move(current));
        current.assign(word);
      }
      // A word wider than the whole line would be drawn across the columns beside it: it is
      // broken at the last character that fits, and only such a word is.
      if (current.size() == word.size() && shaper.ShapeWidth(current, sizePt) > maxW) {
        std::vector<std::string> pieces = breakWord(shaper, word, sizePt, maxW);
        current = std::move(pieces.back());
        pieces.pop_back();
        for (std::string& piece : pieces)
          lines.push_back(std::move(piece));
      }
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  if (lines.empty()) lines.emplace_back();
  return lines;
}

Result<Engine> NewEngine(const render::FileSystem& fonts, std::string_view regularName,
                         std::string_view boldName, std::string_view italicName) {
  struct Slot {
    const char* role;
    std::string_view family;
    std::string_view name;
    std::span<const uint8_t>* data;
    std::vector<uint8_t>* owned;
    pdf::TrueTypeFont* face;
    font::Shaper* shaper;
  };
  auto faces = std::make_shared<Faces>();
  Slot slots[] = {
      {"regular", kRegularFamily, regularName, &faces->regularData, &faces->owned[0],
       &faces->regular, &faces->regularShape},
      {"bold", kBoldFamily, boldName, &faces->boldData, &faces->owned[1], &faces->bold,
       &faces->boldShape},
      {"italic", kItalicFamily, italicName, &faces->italicData, &faces->owned[2], &faces->italic,
       &faces->italicShape},
  };
  for (Slot& s : slots) {
    if (auto permanent = fonts.Permanent(s.name)) {
      *s.data = *permanent;
      continue;
    }
    auto bytes = fonts.ReadFile(s.name);
    if (!bytes)
      return failure(wrap(bytes.error(), fmt::format("load {} face {}", s.role, quote(s.name))));
    *s.owned = std::move(*bytes);
    *s.data = *s.owned;
  }
  for (Slot& s : slots) {
    auto face = pdf::ParseTrueType(*s.data);
    if (!face) return failure(wrap(face.error(), fmt::format("parse {} face", s.role)));
    *s.face = std::move(*face);
  }
  // The fallback faces stay compressed until a document needs one: building the engine only
  // notes where their bytes are.
  for (std::size_t i = 0; i < font::kFallbackCount; ++i) {
    std::string_view name = font::kFallbacks[i].file;
    auto f = static_cast<font::Fallback>(i);
    if (auto permanent = fonts.Permanent(name)) {
      faces->fallbacks.Provide(f, *permanent);
    } else if (auto bytes = fonts.ReadFile(name)) {
      faces->ownedFallbacks[i] = std::move(*bytes);
      faces->fallbacks.Provide(f, faces->ownedFallbacks[i]);
    }
  }
  faces->regularChain = font::FaceChain(&faces->regularShape, &faces->fallbacks, false);
  faces->boldChain = font::FaceChain(&faces->boldShape, &faces->fallbacks, true);
  faces->italicChain = font::FaceChain(&faces->italicShape, &faces->fallbacks, false);
  for (Slot& s : slots) {
    *s.shaper = font::parseShaper(*s.data);
    post::AdvanceTable& table = faces->advances[std::string(s.family)];
    for (const auto& [glyph, width] : s.shaper->advanceTable())
      if (glyph >= 0 && glyph <= 0xFFFF) table.emplace(static_cast<uint16_t>(glyph), width);
  }
  return Engine(std::move(faces), vocab::theme::DefaultTheme().Resolve());
}

}  // namespace nolt::pdfengine
