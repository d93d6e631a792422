// Every page's clip and gradient passes over a document, done on one parsed copy of it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "post/records.h"
#include "util/error.h"

namespace nolt::post {

// The document that injectClippedFills for every page with records (in page order) and then
// injectGradients for every page with records would give, byte for byte, read and written
// once instead of once per pass: a long document has a pass per page, and each of them reads
// and writes the whole file. `gradients` get their pattern numbers (objNum) as those passes
// give them. Failures are those of the passes, wrapped "page N clips" or "page N gradient".
//
// Reading the file once, this also never misreads it the way a pass can when the compressed
// bytes of an earlier pass happen to spell "xref" or "endobj".
[[nodiscard]] Result<std::string> injectAll(std::string_view pdf,
                                            std::span<const std::vector<ClippedFill>> clips,
                                            std::span<std::vector<Gradient>> gradients,
                                            Rgb clipSentinel, Rgb gradientSentinel);

}  // namespace nolt::post
