// Clipped fills: shapes drawn in the clip sentinel colour are painted in their real colour
// inside a rounded outline.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "post/records.h"
#include "util/error.h"

namespace nolt::post {

// Path operators of a rectangle with rounded corners (radii clamped to half the shorter
// side), in bottom-up coordinates, five decimals, one operator per line, ending with "h".
std::string roundedOutline(double x, double y, double w, double h, double tl, double tr, double br,
                           double bl, double pageH);

// The document with the page's clip-sentinel fills replaced, in order, by the records' real
// colours clipped to their outlines. No records: the document unchanged. Fails with the
// object-access errors or errSentinelNotFound (wrapped) when a record has no fill.
[[nodiscard]] Result<std::string> injectClippedFills(std::string_view pdf,
                                                     std::span<const ClippedFill> fills,
                                                     int pageIndex, Rgb sentinel);

// `content` with its clip-sentinel fills replaced, in order, by the records' real colours
// clipped to their outlines; the content half of injectClippedFills.
[[nodiscard]] Result<std::string> clipContent(std::string_view content,
                                              std::span<const ClippedFill> fills, Rgb sentinel);

// `content` with its first clip-sentinel colour line replaced by the real colour, the outline
// and "W n". Fails with errSentinelNotFound (wrapped).
[[nodiscard]] Result<std::string> swapSentinelForClippedRect(std::string_view content,
                                                             const ClippedFill& fill, Rgb sentinel);

}  // namespace nolt::post
