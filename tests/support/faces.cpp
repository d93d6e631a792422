/*
 * Three font files are loaded from the source tree on the first call and shared, as one read-only
 * in-memory file system, by all later calls.
 */
#include "faces.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files.h"
#include "pdfengine/engine.h"

namespace nolt::testing {

std::shared_ptr<const render::MemoryFS> assetFaces() {
  // The language runs this initialiser once, even when threads arrive together.
  static const std::shared_ptr<const render::MemoryFS> faces = [] {
    const std::pair<std::string_view, const char*> files[] = {
        {pdfengine::kRegularFaceName, "inter-medium.ttf"},
        {pdfengine::kBoldFaceName, "inter-bold.ttf"},
        {pdfengine::kItalicFaceName, "inter-italic.ttf"},
    };
    // The file system only points at the bytes, so they stay for the whole process.
    static std::array<std::string, std::size(files)> bytes;
    auto fs = std::make_shared<render::MemoryFS>();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Each string gets its final content before its address is handed over. The array has a
      // fixed size, so its elements never move.
      bytes[i] = readFileOrEmpty(sourceDir() / "assets/fonts" / files[i].second);
      fs->Add(std::string(files[i].first),
              {reinterpret_cast<const uint8_t*>(bytes[i].data()), bytes[i].size()});
    }
    return fs;
  }();
  return faces;
}

}  // namespace nolt::testing
