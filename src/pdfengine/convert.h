// From the render input record to the engine's own input: markup stripped, the address split
// into lines, figures as decimal texts.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pdfengine/layoutinput.h"
#include "render/content.h"
#include "vocab/labels.h"

namespace nolt::pdfengine {

Input engineInput(const render::Input& in);
std::vector<Item> engineItems(const std::vector<render::Item>& items);

// The text outside "<...>" with white space trimmed and the common entities decoded; text after
// an unmatched "<" is dropped.
std::string stripTags(std::string_view text);

// The trimmed non-empty lines of `text` (LF or CR LF); none for white space only.
std::vector<std::string> splitLines(std::string_view text);

// The seven column head texts; the three price columns carry the currency code.
std::array<std::string, 7> HeadLabels(const vocab::labels::DocumentLabels& labels,
                                      std::string_view currencyCode);

}  // namespace nolt::pdfengine
