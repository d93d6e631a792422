// The document's blocks: first-page chrome (ribbon, letterhead, title, recipient and meta cards,
// subject band), the item table's head and rows, the note, the footer cards, the closing
// sentence and the verification block. Each function only appends primitives to the page it
// is given, at the top y pagination chose; none of them fails.
#pragma once

#include <string>
#include <string_view>

#include "pdfengine/engine.h"
#include "pdfengine/layoutinput.h"
#include "pdfengine/metrics.h"
#include "pdfengine/page.h"
#include "pdfengine/rows.h"

namespace nolt::pdfengine {

// Ribbon, letterhead, title, recipient/meta row and subject band of the first page.
void drawPageChrome(const Engine& e, Page& page, const Input& in, const Metrics& m);
void drawBrand(const Engine& e, Page& page, const Input& in, const Metrics& m);
void drawEyebrow(const Engine& e, Page& page, const Input& in, const Metrics& m);
// The default title measures 85.5 pt; others differ from it by their shaped difference.
double eyebrowLabelWidth(const Engine& e, std::string_view title);
void drawInfoRow(const Engine& e, Page& page, const Input& in, const Metrics& m);
void drawSubject(const Engine& e, Page& page, const Input& in, const Metrics& m);

void drawTableHead(const Engine& e, Page& page, const Metrics& m, const ClipRegion& clip,
                   double top, const Input& in);
// A whole row or the first fragment of a split one: frame, figures and text.
void drawTableRow(const Engine& e, Page& page, const Metrics& m, const ClipRegion& clip, double top,
                  const RowBlock& row, bool isEven);
// A later fragment of a split row: frame and text, no figures.
void drawTableRowCont(const Engine& e, Page& page, const Metrics& m, const ClipRegion& clip,
                      double top, const RowBlock& row, bool isEven);

void drawBullets(const Engine& e, Page& page, double textX, double dy,
                 const std::vector<SubLine>& subs, const std::string& colour);

void drawNote(const Engine& e, Page& page, const Input& in, const Metrics& m, double top);
void drawFooterCards(const Engine& e, Page& page, const Input& in, const Metrics& m, double top);
void drawClosing(const Engine& e, Page& page, const Input& in, const Metrics& m, double top);
void drawVerify(const Engine& e, Page& page, const Input& in, const Metrics& m, double top);

}  // namespace nolt::pdfengine
