// Gradient fills: shapes drawn in the gradient sentinel colour are made to paint an axial
// shading pattern, added to the document as new objects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "post/records.h"
#include "util/error.h"

namespace nolt::post {

// The document with the page's gradient-sentinel fills painting the records' gradients, the
// k-th record taking the k-th sentinel fill after the previous one; pattern objects are
// numbered from one above the largest object. No records: the document unchanged. Fails with
// the object-access errors or errSentinelNotFound ("... no sentinel fill %.6f %.6f %.6f in
// content stream") when a record has no fill.
[[nodiscard]] Result<std::string> injectGradients(std::string_view pdf,
                                                  std::vector<Gradient> gradients, int pageIndex,
                                                  Rgb sentinel);

// Inserts the pattern operators after the next sentinel fill at or after `from`, and sets
// gradient.from just past them. Fails with errSentinelNotFound (wrapped).
[[nodiscard]] Result<std::string> swapSentinelForPattern(std::string_view content, std::size_t from,
                                                         Gradient& gradient, Rgb sentinel);

// `content` with its gradient-sentinel fills, in order, painting the gradients, which are
// numbered from `first` (their objNum); the content half of injectGradients.
[[nodiscard]] Result<std::string> shadeContent(std::string content, std::span<Gradient> gradients,
                                               int first, Rgb sentinel);

// The body of the gradient's pattern object (identity matrix, coordinates in page space).
std::string patternObject(const Gradient& gradient);

// The body of resource holder `holder` (at `offset`) with a /Pattern entry naming every
// gradient's pattern added to its resource dictionary. Fails with errNoResources (wrapped).
[[nodiscard]] Result<std::string> resourcesWithPattern(std::string_view pdf, int holder,
                                                       int64_t offset,
                                                       std::span<const Gradient> gradients);
// The same from the holder's body itself.
[[nodiscard]] Result<std::string> resourcesWithPattern(std::string_view body, int holder,
                                                       std::span<const Gradient> gradients);

}  // namespace nolt::post
