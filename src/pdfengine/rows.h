// The item table's rows, measured: each quotation line becomes one or more rows whose wrapped
// texts and heights pagination walks down the pages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdfengine/engine.h"
#include "pdfengine/layoutinput.h"
#include "pdfengine/metrics.h"

namespace nolt::pdfengine {

enum class RowKind {
  Main = 0,         // a line's own row: number, description, quantity, unit, prices
  ParentTitle = 1,  // title of a package whose parts are priced
  Scope = 2,        // a description bullet of an ordinary line, or an unpriced part
  Part = 3,         // a priced part of a package
};

// One wrapped line of a bullet; `first` on each bullet's first line (where its disc goes).
struct SubLine {
  std::string text;
  bool first = false;
};

struct RowBlock {
  const Item* item = nullptr;  // the line it belongs to (for its number and figures)
  std::optional<pdfengine::Part> part;
  std::vector<std::string> lines;
  std::vector<SubLine> subs;
  double height = 0;  // points, its bottom rule included
  RowKind kind = RowKind::Main;
};

std::size_t countItems(const std::vector<SubLine>& subs);
std::size_t countItems(const std::vector<SubLine>& subs, std::size_t n);

// padY + the content height floored to whole pixels (at least minPx) + the 1.5 pt border.
double rowHeightWithMin(std::size_t lines, const std::vector<SubLine>& subs, std::size_t nSubs,
                        double padY, double minPx);
double rowHeight(std::size_t lines, const std::vector<SubLine>& subs, double padY);

// The rows of every item in order. The rows point into `in.Items`, which must outlive them.
std::vector<RowBlock> measureRows(const Engine& e, const Input& in, const Metrics& m);

// Bullet texts wrapped at `width`, each bullet's first line marked.
std::vector<SubLine> wrapBullets(const Engine& e, const std::vector<std::string>& bullets,
                                 double width);

}  // namespace nolt::pdfengine
