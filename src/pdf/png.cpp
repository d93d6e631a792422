/*
 * Decodes in two steps through libpng's simplified API: the header gives size and format, which
 * are checked and turned into an output layout before any pixel buffer is allocated.
 */
#include "pdf/png.h"

#include <png.h>

#include <string_view>

namespace nolt::pdf {
namespace {

constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

}  // namespace

Result<DecodedImage> DecodePng(std::span<const uint8_t> png) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) {
    return failure(errorf("png: {}", std::string_view(img.message)));
  }
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
  uint64_t pixels = uint64_t{img.width} * img.height;
  if (pixels > kMaxPixels) {
    png_image_free(&img);
    return failure(errorf("png: image {}x{} is too large", img.width, img.height));
  }
  bool hasAlpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Must be set before PNG_IMAGE_SIZE, which derives 3 or 4 bytes per pixel from it.
  img.format = hasAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::string pixelsOut(PNG_IMAGE_SIZE(img), '\0');
  if (!png_image_finish_read(&img, nullptr, pixelsOut.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return failure(errorf("png: {}", msg));
  }
  DecodedImage out;
  out.width = img.width;
  out.height = img.height;
  if (!hasAlpha) {
    out.rgb = std::move(pixelsOut);
    return out;
  }
  out.rgb.reserve(pixels * 3);
  out.alpha.reserve(pixels);
  // The bytes 10 20 30 255 put 10 20 30 in rgb and 255 in alpha.
  for (std::size_t i = 0; i + 3 < pixelsOut.size(); i += 4) {
    out.rgb.append(pixelsOut, i, 3);
    out.alpha.push_back(pixelsOut[i + 3]);
  }
  return out;
}

}  // namespace nolt::pdf
