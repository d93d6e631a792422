// Pagination: walks the measured rows and the closing blocks down the pages, breaking pages
// between rows, splitting a row only when it cannot fit even on an empty page.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "pdfengine/engine.h"
#include "pdfengine/layoutinput.h"
#include "pdfengine/metrics.h"
#include "pdfengine/page.h"
#include "pdfengine/rows.h"
#include "util/error.h"

namespace nolt::pdfengine {

class Structure;

// Padding and content minimum of a row or fragment; `head` for the piece carrying the figures.
std::pair<double, double> fragPadMin(RowKind kind, bool head);

struct Fragment {
  std::size_t lines = 0, subs = 0;
  double height = 0;
};

// The largest leading piece of a row that fits in `avail`; bullets never start in a piece whose
// description lines were cut. Fails with "pdfengine: no description line fits in %.2fpt".
[[nodiscard]] Result<Fragment> planFragment(const std::vector<std::string>& lines,
                                            const std::vector<SubLine>& subs, RowKind kind,
                                            bool head, double avail);

// The table's clip for one page: top corners rounded on the table's first page only.
ClipRegion tableClip(const Metrics& m, double top, double bottom, bool first);

// The document's pages in order. Fails with "layout: row %d cannot fit on an empty page"
// before anything is written.
// With `tags` the pages are tagged and the document's structure is built into it.
[[nodiscard]] Result<std::vector<Page>> compose(const Engine& e, const Input& in,
                                                Structure* tags = nullptr);

}  // namespace nolt::pdfengine
