// The line in the bottom margin of every page of a document of two or more pages, so that a
// loose printed page can be matched to its quotation: the quote number and revision (once the
// quotation is filed) and "Page 2 of 3", in the labels' words.
#pragma once

#include <string>
#include <vector>

#include "pdfengine/engine.h"
#include "pdfengine/layoutinput.h"
#include "pdfengine/metrics.h"
#include "pdfengine/page.h"

namespace nolt::pdfengine {

// The line's size and its baseline: in the margin under the lowest card (805.5), clear of the
// card's border and well inside the page's 841.92.
inline constexpr double kPageLineSize = 7.5, kPageLineBaseline = 823.5;

// The text of page `page` (1-based) of `pages`: "Page 2 of 3" before export, the quote number,
// the revision label and number and the same words after it. `in` has its labels' defaults.
std::string pageLineText(const Input& in, int page, int pages);

// Adds the line to every page, right-aligned with the content column, when there are two or
// more; one page gets none. Nothing else on a page moves.
void addPageLines(const Engine& e, const Input& in, const Metrics& m, std::vector<Page>& pages);

}  // namespace nolt::pdfengine
