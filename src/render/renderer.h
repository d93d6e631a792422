// What draws a prepared quotation as the customer's PDF. The layout engine is the one
// implementation (pdfengine/renderer.h); callers see only this interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/content.h"
#include "util/error.h"

namespace nolt::render {

// A text of the document holding characters that no face of the renderer can draw; they print
// as empty boxes.
struct UnshowableText {
  std::string field;                 // such as "recipient name" or "item 2"
  std::vector<char32_t> characters;  // each once, in order of first appearance
};

// Anything that can draw the document. Implementations are safe to call from several threads.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual std::string_view Name() const = 0;
  // The finished PDF; an error when the document cannot be laid out or written.
  [[nodiscard]] virtual Result<std::string> Render(const Input& in) const = 0;
  // The texts of `in` the document cannot show whole; empty when it can show every character
  // (or when the renderer cannot tell).
  virtual std::vector<UnshowableText> Unshowable(const Input&) const { return {}; }
};

}  // namespace nolt::render
