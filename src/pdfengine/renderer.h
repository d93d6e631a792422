// The layout engine as a renderer, and the process-wide one the rest of the program uses.
#pragma once

#include <memory>
#include <string_view>

#include "render/renderer.h"

namespace nolt::pdfengine {

// The name the built-in layout engine reports for itself.
inline constexpr std::string_view kEngineName = "pdfengine";

// A fresh renderer backed by the layout engine. Nothing is built until its first Render, which
// builds the engine from the input's Fonts once; a failed build is remembered and every later
// Render fails with "load render engine: ..." the same way.
std::unique_ptr<render::Renderer> NewRenderer();

// The process-wide renderer, made by NewRenderer() on first use and never replaced.
render::Renderer& ActiveRenderer();

}  // namespace nolt::pdfengine
