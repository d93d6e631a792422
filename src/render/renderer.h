// The renderer that turns a prepared quotation into the customer's PDF.
#pragma once

#include <string_view>

namespace nolt::render {

// The name the built-in layout engine reports for itself.
inline constexpr std::string_view kEngineName = "pdfengine";

}  // namespace nolt::render
