// Files compiled into the program: the three Inter faces, the fallback faces (compressed) and
// their licences, the built-in logo, the signature picture, and the stylesheet and document
// templates. Nothing is read from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nolt::core {

// Paths of the embedded files, relative to the repository root.
inline constexpr std::string_view kFontRegularPath = "assets/fonts/inter-medium.ttf";
inline constexpr std::string_view kFontBoldPath = "assets/fonts/inter-bold.ttf";
inline constexpr std::string_view kFontItalicPath = "assets/fonts/inter-italic.ttf";
inline constexpr std::string_view kFontLicencePath = "assets/fonts/INTER-OFL.txt";
inline constexpr std::string_view kNotoLicencePath = "assets/fonts/NOTO-OFL.txt";
inline constexpr std::string_view kDroidLicencePath = "assets/fonts/DROID-APACHE.txt";
inline constexpr std::string_view kNanumLicencePath = "assets/fonts/NANUM-OFL.txt";
// The fallback faces, compressed (a 4-byte big-endian size, then zlib): their source path plus
// ".z". The engine inflates one only when a document needs it.
inline constexpr std::string_view kFallbackArabicPath =
    "assets/fonts/noto-sans-arabic-regular.ttf.z";
inline constexpr std::string_view kFallbackArabicBoldPath =
    "assets/fonts/noto-sans-arabic-bold.ttf.z";
inline constexpr std::string_view kFallbackHebrewPath =
    "assets/fonts/noto-sans-hebrew-regular.ttf.z";
inline constexpr std::string_view kFallbackHebrewBoldPath =
    "assets/fonts/noto-sans-hebrew-bold.ttf.z";
inline constexpr std::string_view kFallbackCjkPath = "assets/fonts/droid-sans-fallback.ttf.z";
inline constexpr std::string_view kFallbackKoreanPath = "assets/fonts/nanum-square-regular.ttf.z";
inline constexpr std::string_view kFallbackKoreanBoldPath = "assets/fonts/nanum-square-bold.ttf.z";
inline constexpr std::string_view kLogoPath = "assets/images/logo.png";
inline constexpr std::string_view kSignaturePath = "assets/images/signature.png";
inline constexpr std::string_view kCSSTemplatePath = "assets/templates/css/quotation.css";
inline constexpr std::string_view kHTMLTemplatePath = "assets/templates/html/quotation.html";

// One embedded file: its path as above and its bytes, which live as long as the program.
struct EmbeddedFile {
  std::string_view Path;
  std::span<const uint8_t> Bytes;
};

// The bytes of the embedded file at `path`; an empty span for a path that is not embedded.
std::span<const uint8_t> embedded(std::string_view path);

// The same bytes as text (the templates and the licence); empty for an unknown path.
std::string_view embeddedText(std::string_view path);

// Every embedded file, in a fixed order.
std::span<const EmbeddedFile> EmbeddedFiles();

// The fonts group handed to the renderer: the three Inter faces, the fallback faces (compressed)
// and the licences.
std::span<const EmbeddedFile> EmbeddedFonts();

namespace detail {
struct EmbeddedEntry {
  const char* path;
  struct {
    const unsigned char* data;
    std::size_t size;
  } bytes;
};
extern const EmbeddedEntry kEmbeddedFiles[];
extern const std::size_t kEmbeddedCount;
extern const EmbeddedEntry kPackedFiles[];
extern const std::size_t kPackedCount;
}  // namespace detail

}  // namespace nolt::core
