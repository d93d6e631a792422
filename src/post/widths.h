// Glyph width repair: the fonts' /W arrays, written by the writer in whole thousandths of an
// em, are rewritten with the shaper's exact advances so that a viewer places each glyph where
// the engine measured it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "util/error.h"

namespace nolt::post {

// Glyph index → advance in thousandths of an em (unrounded), for one face.
using AdvanceTable = std::unordered_map<uint16_t, double>;
// Font family name (the /BaseFont of the font dictionary) → that face's advances.
using AdvanceTables = std::map<std::string, AdvanceTable, std::less<>>;

// The document with every CIDFontType2 dictionary whose /BaseFont has a table rewritten; the
// bytes unchanged when nothing changed. Fails only when the cross-reference table does not
// read. Must run once per document: it does not read the decimal widths it writes.
[[nodiscard]] Result<std::string> fixGlyphWidths(std::string_view pdf, const AdvanceTables& tables);

// One object body: rewritten (/W, and /DW as the exact advance of glyph 0) when it is a
// CIDFontType2 dictionary with a table and some width differs; `changed` says whether it did.
std::pair<std::string, bool> repairWidths(std::string_view body, const AdvanceTables& tables);

// The body with its /W array's "c [w ...]" widths replaced by the table's advances ("%.5f")
// where they differ; whether any did.
std::pair<std::string, bool> widenWidthsArray(std::string_view body, const AdvanceTable& table);

}  // namespace nolt::post
