// The text of a document as a reader extracting it sees it: what attaching a file checks it
// against (the number, revision and verification code it must show). Written for the form our
// writer produces (classic cross-reference table, one content stream per page, composite fonts
// with a ToUnicode map), and safe on any bytes: a file that is not in that form fails to parse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace nolt::post {

// The most bytes all content streams and maps of one document may inflate to together.
inline constexpr std::size_t kTextInflateLimit = std::size_t{64} << 20;

// One entry per text-showing operation (Tj, TJ, ' and "), in page and content order, its codes
// decoded as UTF-8 through the ToUnicode map of the font in use; codes without a mapping are
// left out. Fails when there is no cross-reference table, no page, or a page whose content
// stream cannot be found or inflated (past kTextInflateLimit included).
[[nodiscard]] Result<std::vector<std::string>> documentText(std::string_view pdf);

}  // namespace nolt::post
