#include "pdfengine/notelayout.h"

#include <algorithm>

#include <fmt/format.h>

#include "util/text.h"

namespace nolt::pdfengine {
namespace {

using vocab::note::Kind;
using vocab::note::Span;

// Joins the span to the word's last span when their styles match.
void appendNoteSpan(SpanLine& word, const Span& span) {
  if (!word.empty() && word.back().Bold == span.Bold && word.back().Italic == span.Italic) {
    word.back().Text += span.Text;
  } else {
    word.push_back(span);
  }
}

// "N." for the item counted on from the list's start; counted without overflow even from the
// largest start a note can hold.
std::string itemNumber(int64_t start, std::size_t index) {
  if (start >= 0) return fmt::format("{}.", static_cast<uint64_t>(start) + index);
  return fmt::format("{}.", start + static_cast<int64_t>(std::min<std::size_t>(index, 1u << 30)));
}

bool isList(Kind k) {
  return k == Kind::Bullets || k == Kind::Numbers;
}

// A word wider than a whole line cut into pieces at the last character that fits, across its
// spans, each character measured in its own span's face.
std::vector<SpanLine> breakNoteWord(const Engine& e, const SpanLine& word, double maxW) {
  std::vector<SpanLine> pieces(1);
  double pieceW = 0;  // the width of the current piece's finished spans
  for (const Span& span : word) {
    const font::FaceChain& shaper = e.shapeFor(span.Bold, span.Italic);
    std::string text;
    double origin = 0, end = 0;  // where `text` starts and ends in the shaped span
    for (const font::GlyphRun& g : shaper.Shape(span.Text, kBodySize)) {
      bool pieceEmpty = pieces.back().empty() && text.empty();
      if (!pieceEmpty && pieceW + g.dx + g.advance - origin > maxW) {
        if (!text.empty())
          pieces.back().push_back(Span{std::exchange(text, {}), span.Bold, span.Italic});
        pieces.emplace_back();
        pieceW = 0;
        origin = g.dx;
      }
      text += g.text;
      end = g.dx + g.advance;
    }
    if (!text.empty()) {
      pieceW += end - origin;
      pieces.back().push_back(Span{std::move(text), span.Bold, span.Italic});
    }
  }
  return pieces;
}

}  // namespace

std::vector<SpanLine> noteWords(const SpanLine& spans) {
  std::vector<SpanLine> words;
  SpanLine current;
  for (const Span& span : spans) {
    std::string_view text = span.Text;
    for (std::size_t k = 0, pos = 0;; ++k) {
      std::size_t sp = text.find(' ', pos);
      std::string_view piece = text.substr(pos, sp == std::string_view::npos ? sp : sp - pos);
      if (k > 0 && !current.empty()) words.push_back(std::exchange(current, {}));
      if (!piece.empty()) appendNoteSpan(current, Span{std::string(piece), span.Bold, span.Italic});
      if (sp == std::string_view::npos) break;
      pos = sp + 1;
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

double noteWordWidth(const Engine& e, const SpanLine& word) {
  double w = 0;
  for (const Span& s : word)
    w += e.widthFor(s.Text, kBodySize, s.Bold, s.Italic);
  return w;
}

std::vector<SpanLine> wrapNoteSpans(const Engine& e, const SpanLine& spans, double maxW) {
  std::vector<SpanLine> lines;
  std::vector<SpanLine> words = noteWords(spans);
  if (words.empty()) return {SpanLine{}};
  double spaceW = e.Width(" ", kBodySize, false);
  SpanLine line;
  double curW = 0;
  // Appends a word to the line when it fits there, else starts the next line with it.
  auto place = [&](const SpanLine& word, double ww) {
    if (line.empty()) {
      line = word;
      curW = ww;
    } else if (curW + spaceW + ww <= maxW + kEpsilon) {
      if (!line.back().Bold && !line.back().Italic) {
        line.back().Text += ' ';
      } else {
        line.push_back(Span{" ", false, false});
      }
      for (const Span& s : word)
        appendNoteSpan(line, s);
      curW += spaceW + ww;
    } else {
      lines.push_back(std::exchange(line, word));
      curW = ww;
    }
  };
  for (const SpanLine& whole : words) {
    double wholeW = noteWordWidth(e, whole);
    if (wholeW <= maxW + kEpsilon) {
      place(whole, wholeW);
      continue;
    }
    if (!line.empty()) lines.push_back(std::exchange(line, {}));
    for (SpanLine& piece : breakNoteWord(e, whole, maxW))
      place(piece, noteWordWidth(e, piece));
  }
  if (!line.empty()) lines.push_back(std::move(line));
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// The space between two blocks of the note, in px: 0.4 em of the body text from a paragraph to a
// list, 0.55 em otherwise.
constexpr double kListGapPx = 4.4, kBlockGapPx = 6.05;

std::vector<NoteLine> noteLines(const Engine& e, const Input& in, const Metrics& m) {
  std::vector<NoteLine> out;
  vocab::note::Document doc = vocab::note::Parse(trimSpace(in.Note));
  if (doc.Blocks.empty()) return out;
  double w = m.innerW - px(noteAccentPx) - px(noteBorderPx) - 2 * px(notePadX);
  Kind prevKind = Kind::Paragraph;
  for (std::size_t bi = 0; bi < doc.Blocks.size(); ++bi) {
    const vocab::note::Block& block = doc.Blocks[bi];
    if (bi > 0) {
      NoteLine spacer;
      spacer.gap =
          prevKind == Kind::Paragraph && isList(block.Kind) ? px(kListGapPx) : px(kBlockGapPx);
      out.push_back(std::move(spacer));
    }
    if (isList(block.Kind)) {
      for (std::size_t ii = 0; ii < block.Items.size(); ++ii) {
        bool firstOfItem = true;
        for (const vocab::note::Line& source : block.Items[ii].Lines) {
          for (SpanLine& spans : wrapNoteSpans(e, source, w - px(noteListIndentPx))) {
            NoteLine l;
            l.spans = std::move(spans);
            l.listed = true;
            if (firstOfItem) {
              if (block.Kind == Kind::Bullets) {
                l.bullet = true;
              } else {
                l.marker = itemNumber(block.Start, ii);
              }
              firstOfItem = false;
            }
            out.push_back(std::move(l));
          }
        }
      }
      prevKind = block.Kind;
    } else if (block.Kind == Kind::Paragraph && !block.Items.empty()) {
      for (const vocab::note::Line& source : block.Items.front().Lines) {
        for (SpanLine& spans : wrapNoteSpans(e, source, w)) {
          NoteLine l;
          l.spans = std::move(spans);
          out.push_back(std::move(l));
        }
      }
      prevKind = Kind::Paragraph;
    }
  }
  return out;
}

}  // namespace nolt::pdfengine
