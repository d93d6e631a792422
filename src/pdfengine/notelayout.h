// The quotation note laid out into lines of styled spans, with list markers and spacers.
#pragma once

#include <string>
#include <vector>

#include "pdfengine/engine.h"
#include "pdfengine/layoutinput.h"
#include "pdfengine/metrics.h"
#include "vocab/note.h"

namespace nolt::pdfengine {

using SpanLine = std::vector<vocab::note::Span>;

struct NoteLine {
  SpanLine spans;
  std::string marker;   // a numbered item's number on its first line
  bool bullet = false;  // a bulleted item's first line
  bool listed = false;  // any line of a list item: drawn at the list indent
  double gap = 0;       // space before this line; a line with only a gap is a spacer

  bool hasContent() const { return !spans.empty() || !marker.empty() || bullet; }
};

std::vector<NoteLine> noteLines(const Engine& e, const Input& in, const Metrics& m);

// The words of a line: pieces between single spaces, adjacent spans with no space between them
// forming one word of mixed styles.
std::vector<SpanLine> noteWords(const SpanLine& spans);
double noteWordWidth(const Engine& e, const SpanLine& word);
// Greedy wrapping by words; at least one (possibly empty) line.
std::vector<SpanLine> wrapNoteSpans(const Engine& e, const SpanLine& spans, double maxW);

}  // namespace nolt::pdfengine
