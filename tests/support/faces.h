// The repository's three Inter faces, for the programs that build an engine without the
// program's compiled-in copies: the engine tests, the render fuzzer and the render benchmark.
#pragma once

#include <memory>

#include "render/content.h"

namespace nolt::testing {

// The regular, bold and italic faces of assets/fonts under the names the engine looks them up
// by, read once per process. A face that cannot be read is empty, and building an engine from
// it fails with a message.
std::shared_ptr<const render::MemoryFS> assetFaces();

}  // namespace nolt::testing
