/*
 * Gives access by path to the byte tables built into the program. The first call to reach allFiles
 * joins both tables into one list, which the lookups then search and EmbeddedFonts draws its own
 * selection from. File contents are not copied: each span points into the tables.
 */
#include "core/embedded.h"

#include <array>
#include <vector>

namespace nolt::core {
namespace {

const std::vector<EmbeddedFile>& allFiles() {
  // Built once, even if several threads make the first call together, and const afterwards, so
  // references and spans to its elements stay valid.
  static const std::vector<EmbeddedFile> files = [] {
    std::vector<EmbeddedFile> out;
    for (std::size_t i = 0; i < detail::kEmbeddedCount; ++i) {
      const detail::EmbeddedEntry& e = detail::kEmbeddedFiles[i];
      out.push_back({e.path, {reinterpret_cast<const uint8_t*>(e.bytes.data), e.bytes.size}});
    }
    for (std::size_t i = 0; i < detail::kPackedCount; ++i) {
      const detail::EmbeddedEntry& e = detail::kPackedFiles[i];
      out.push_back({e.path, {reinterpret_cast<const uint8_t*>(e.bytes.data), e.bytes.size}});
    }
    return out;
  }();
  return files;
}

}  // namespace

std::span<const uint8_t> embedded(std::string_view path) {
  // Paths must match exactly, including the ".z" ending of compressed faces. The first match wins,
  // so kEmbeddedFiles comes before kPackedFiles.
  for (const EmbeddedFile& f : allFiles()) {
    if (f.Path == path) return f.Bytes;
  }
  return {};
}

std::string_view embeddedText(std::string_view path) {
  const std::span<const uint8_t> bytes = embedded(path);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const EmbeddedFile> EmbeddedFiles() {
  return allFiles();
}

std::span<const EmbeddedFile> EmbeddedFonts() {
  // The count must follow the list: too small fails to compile, too large leaves entries with an
  // empty path and no bytes.
  static const std::array<EmbeddedFile, 14> fonts = {
      EmbeddedFile{kFontRegularPath, embedded(kFontRegularPath)},
      EmbeddedFile{kFontBoldPath, embedded(kFontBoldPath)},
      EmbeddedFile{kFontItalicPath, embedded(kFontItalicPath)},
      EmbeddedFile{kFontLicencePath, embedded(kFontLicencePath)},
      EmbeddedFile{kFallbackArabicPath, embedded(kFallbackArabicPath)},
      EmbeddedFile{kFallbackArabicBoldPath, embedded(kFallbackArabicBoldPath)},
      EmbeddedFile{kFallbackHebrewPath, embedded(kFallbackHebrewPath)},
      EmbeddedFile{kFallbackHebrewBoldPath, embedded(kFallbackHebrewBoldPath)},
      EmbeddedFile{kFallbackCjkPath, embedded(kFallbackCjkPath)},
      EmbeddedFile{kFallbackKoreanPath, embedded(kFallbackKoreanPath)},
      EmbeddedFile{kFallbackKoreanBoldPath, embedded(kFallbackKoreanBoldPath)},
      EmbeddedFile{kNotoLicencePath, embedded(kNotoLicencePath)},
      EmbeddedFile{kDroidLicencePath, embedded(kDroidLicencePath)},
      EmbeddedFile{kNanumLicencePath, embedded(kNanumLicencePath)},
  };
  return fonts;
}

}  // namespace nolt::core
