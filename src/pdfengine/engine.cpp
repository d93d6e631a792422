/*
 * Loads the faces, measures text with their shapers and breaks it into lines. NewEngine fills one
 * Faces object, which copies of an engine share through a pointer while each holds its own
 * palette. Wrap splits text with words, measures growing lines with the shaper that ShapeFor
 * picks, and passes a word too wide for a line to breakWord. The width methods select their shaper
 * through the same two functions, so a given style is measured with the same face everywhere.
 */
#include "pdfengine/engine.h"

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

}  // namespace

std::vector<std::string> breakWord(const font::Shaper& shaper, std::string_view word, double sizePt,
                                   double maxW) {
  std::vector<std::string> pieces;
  std::string piece;
  // Where the current piece begins within the single shaping. With glyphs 8 wide and maxW 20, the
  // third ends at 24, so the first two are pushed and origin becomes 16; the fourth then ends at
  // 32 - 16 = 16 and fits.
  double origin = 0;
  // One shaping of the whole word: each glyph keeps its ligature and kerning, and the pieces cost
  // linear time even for a word of many thousand characters.
  for (const font::GlyphRun& g : shaper.Shape(word, sizePt)) {
    // The test for an empty piece lets the first glyph in whatever its width, so no empty piece is
    // pushed here.
    if (!piece.empty() && g.dx + g.advance - origin > maxW) {
      pieces.push_back(std::exchange(piece, {}));
      origin = g.dx;
    }
    piece += g.text;
  }
  // Pushed even when empty, which is what lets Wrap call back() on the result unchecked.
  pieces.push_back(std::move(piece));
  return pieces;
}

void Engine::SetTheme(const vocab::theme::Theme& theme) {
  pal_ = theme.Resolve();
}

Engine Engine::WithTheme(const vocab::theme::Theme& theme) const {
  return Engine(faces_, theme.Resolve());
}

const font::Shaper& Engine::ShapeFor(bool bold) const {
  return bold ? faces_->boldShape : faces_->regularShape;
}

const font::Shaper& Engine::shapeFor(bool bold, bool italic) const {
  return italic ? faces_->italicShape : ShapeFor(bold);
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
  const font::Shaper& shaper = ShapeFor(bold);
  std::vector<std::string> lines;
  std::string current;
  for (std::string_view word : words(text)) {
    // The candidate is measured as a whole, not as a sum of word widths, so that kerning around
    // the space counts. Any run of white space, line breaks included, ends up as one space or a
    // line end.
    std::string candidate = current;
    if (!candidate.empty()) candidate += ' ';
    candidate += word;
    // The first word is taken without measuring; the check further down catches it if it is too
    // wide.
    if (current.empty() || shaper.ShapeWidth(candidate, sizePt) <= maxW) {
      current = std::move(candidate);
    } else {
      lines.push_back(std::move(current));
      current.assign(word);
    }
    // A word wider than the whole line would be drawn across the columns beside it: it is
    // broken at the last character that fits, and only such a word is.
    if (current.size() == word.size() && shaper.ShapeWidth(current, sizePt) > maxW) {
      // Equal sizes mean that `current` is this word alone, since a joined line is at least two
      // bytes longer.
      std::vector<std::string> pieces = breakWord(shaper, word, sizePt, maxW);
      // The last piece stays open as the current line so that the next word can follow it. Pieces
      // "abc", "def" and "g" give two finished lines, and "g" goes on.
      current = std::move(pieces.back());
      pieces.pop_back();
      for (std::string& piece : pieces)
        lines.push_back(std::move(piece));
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  // Blank text still yields one empty line, so callers can rely on a first line.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

Result<Engine> NewEngine(const render::FileSystem& fonts, std::string_view regularName,
                         std::string_view boldName, std::string_view italicName) {
  // One row for each face, with pointers into the Faces object, so the three passes below treat
  // the faces alike. `role` serves the error messages, `family` the key of the advance table.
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
      // Permanent bytes are used in place and `owned` stays empty for this face.
      continue;
    }
    // Bytes read from a file are moved into `owned` before the span is taken, because the span
    // points into that buffer. Changing `owned` later would leave the span dangling.
    auto bytes = fonts.ReadFile(s.name);
    if (!bytes)
      return failure(wrap(bytes.error(), fmt::format("load {} face {}", s.role, quote(s.name))));
    *s.owned = std::move(*bytes);
    *s.data = *s.owned;
  }
  // Parsing starts only after all three faces are loaded, so an unreadable italic file is reported
  // before a regular face that does not parse.
  for (Slot& s : slots) {
    auto face = pdf::ParseTrueType(*s.data);
    if (!face) return failure(wrap(face.error(), fmt::format("parse {} face", s.role)));
    *s.face = std::move(*face);
  }
  for (Slot& s : slots) {
    *s.shaper = font::parseShaper(*s.data);
    post::AdvanceTable& table = faces->advances[std::string(s.family)];
    // The table is keyed by 16-bit glyph numbers; without the range test, glyph 65536 would be
    // cast to 0 and could take that glyph's place.
    for (const auto& [glyph, width] : s.shaper->advanceTable())
      if (glyph >= 0 && glyph <= 0xFFFF) table.emplace(static_cast<uint16_t>(glyph), width);
  }
  // Moving the pointer leaves the Faces object at its address, so the spans into `owned` stay
  // valid. From here on the engine reaches it only as const.
  return Engine(std::move(faces), vocab::theme::DefaultTheme().Resolve());
}

}  // namespace nolt::pdfengine
