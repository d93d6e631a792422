/*
 * Loads font files from the source tree into one in-memory file system that every caller in the
 * process shares. The first call reads and compresses them; later calls return the same pointer.
 * The file system holds only views, so the static arrays beside it own the bytes.
 */
#include "faces.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files.h"
#include "font/fallback.h"
#include "pdf/flate.h"
#include "pdfengine/engine.h"

namespace nolt::testing {

std::shared_ptr<const render::MemoryFS> assetFaces() {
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
      bytes[i] = readFileOrEmpty(sourceDir() / "assets/fonts" / files[i].second);
      fs->Add(std::string(files[i].first),
              {reinterpret_cast<const uint8_t*>(bytes[i].data()), bytes[i].size()});
    }
    // The fallback faces in the form the program carries them: size, then zlib.
    static std::array<std::string, font::kFallbackCount> packed;
    const char* fallbackFiles[] = {"noto-sans-arabic-regular.ttf", "noto-sans-arabic-bold.ttf",
                                   "noto-sans-hebrew-regular.ttf", "noto-sans-hebrew-bold.ttf",
                                   "droid-sans-fallback.ttf",      "nanum-square-regular.ttf",
                                   "nanum-square-bold.ttf"};
    // The index pairs fallbackFiles with font::kFallbacks, so both must keep the same order, and
    // the list here needs an entry for each of the kFallbackCount faces.
    for (std::size_t i = 0; i < packed.size(); ++i) {
      std::string raw = readFileOrEmpty(sourceDir() / "assets/fonts" / fallbackFiles[i]);
      auto deflated = pdf::Deflate(raw);
      if (raw.empty() || !deflated) continue;
      const auto n = static_cast<uint32_t>(raw.size());
      // The raw size goes first, high byte first: 70000 bytes give 00 01 11 70 in hex.
      packed[i] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                   static_cast<char>(n >> 8), static_cast<char>(n)};
      packed[i] += *deflated;
      // Added only once the string is complete, since appending may move its bytes and leave the
      // view dangling.
      fs->Add(std::string(font::kFallbacks[i].file),
              {reinterpret_cast<const uint8_t*>(packed[i].data()), packed[i].size()});
    }
    return fs;
  }();
  return faces;
}

}  // namespace nolt::testing
