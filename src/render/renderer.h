// The renderer that turns a prepared quotation into the customer's PDF, and the process-wide
// one the rest of the program uses.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/input.h"
#include "util/error.h"

namespace nolt::render {

// The name the built-in layout engine reports for itself.
inline constexpr std::string_view kEngineName = "pdfengine";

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

// A fresh renderer backed by the layout engine. Nothing is built until its first Render, which
// builds the engine from the input's Fonts once; a failed build is remembered and every later
// Render fails with "load render engine: ..." the same way.
std::unique_ptr<Renderer> New();

// The process-wide renderer, made by New() on first use and never replaced.
Renderer& Active();

}  // namespace nolt::render
