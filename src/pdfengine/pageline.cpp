/*
 * Builds the page number line and appends it as one right-aligned run to each page of a multi-page
 * document, after the page count is final.
 */
#include "pdfengine/pageline.h"

#include <fmt/format.h>

#include "util/text.h"

namespace nolt::pdfengine {

std::string pageLineText(const Input& in, int page, int pages) {
  std::string words = in.Labels.PageOf(page, pages);
  if (trimSpace(in.QuoteNumber).empty()) return words;
  return fmt::format("{} \u00B7 {} {} \u00B7 {}", in.QuoteNumber, in.Labels.MetaRevision,
                     in.Revision, words);
}

void addPageLines(const Engine& e, const Input& in, const Metrics& m, std::vector<Page>& pages) {
  if (pages.size() < 2) return;
  const int count = static_cast<int>(pages.size());
  const double right = m.innerX + m.innerW;
  for (int i = 0; i < count; ++i) {
    Run r;
    r.text = pageLineText(in, i + 1, count);
    r.size = kPageLineSize;
    // A long quote number is printed smaller rather than run off the page's left edge.
    double w = e.Width(r.text, r.size, false);
    if (w > m.innerW && w > 0) {
      // Width is taken to grow in step with size: text 625 wide in a 500 column goes from 7.5 to
      // 6, and w becomes 500, so the line starts exactly at innerX.
      r.size *= m.innerW / w;
      w = m.innerW;
    }
    r.x = right - w;
    r.baseline = kPageLineBaseline;
    r.color = e.pal().Muted;
    pages[static_cast<std::size_t>(i)].add(std::move(r));
  }
}

}  // namespace nolt::pdfengine
