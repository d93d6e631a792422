// The repository's three Inter faces, for the programs that build an engine without the
// program's compiled-in copies: the engine tests, the render fuzzer and the render benchmark.
#pragma once

#include <memory>

#include "render/content.h"

namespace nolt::testing {

// The regular, bold and italic faces of assets/fonts under the names the engine looks them up
// by, read once per process, and the fallback faces compressed as the program carries them. An
// Inter face that cannot be read is empty, and building an engine from it fails with a message;
// a fallback face that cannot be read is left out.
std::shared_ptr<const render::MemoryFS> assetFaces();

}  // namespace nolt::testing
