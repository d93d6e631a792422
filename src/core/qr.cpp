#include "core/qr.h"

#include <png.h>
#include <qrcodegen.hpp>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "util/base64.h"

namespace nolt::core {
namespace {

// A white quiet zone of four modules around the code, as readers expect.
constexpr int kQuietModules = 4;

struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

void appendData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// libpng reports failures through longjmp; the message is kept for the error value.
void onPngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message ? message : "unknown error";
  png_longjmp(png, 1);
}

Result<std::string> encodePng(const std::vector<uint8_t>& grey, int size) {
  std::string out, message;
  PngWrite w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, onPngError, nullptr);
  if (!w.png) return failure(Error("png: cannot create writer"));
  w.info = png_create_info_struct(w.png);
  if (!w.info) return failure(Error("png: cannot create writer"));
  std::vector<png_const_bytep> rows(static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y)
    rows[static_cast<std::size_t>(y)] = grey.data() + static_cast<std::size_t>(y) * size;
  if (setjmp(png_jmpbuf(w.png))) return failure(Error("png: " + message));
  png_set_write_fn(w.png, &out, appendData, flushNothing);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(w.png, nullptr);
  return out;
}

// The library reports a text too long for any version by throwing; that stays inside this file.
Result<qrcodegen::QrCode> encodeMedium(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  try {
    // Byte mode at exactly level M: no raising of the level when the data would allow it, so
    // the picture does not change with the URL's length.
    std::vector<qrcodegen::QrSegment> segments{qrcodegen::QrSegment::makeBytes(bytes)};
    return qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM,
                                             qrcodegen::QrCode::MIN_VERSION,
                                             qrcodegen::QrCode::MAX_VERSION, -1, false);
  } catch (const qrcodegen::data_too_long&) {
    return failure(Error("text too long for a QR code"));
  } catch (const std::exception& e) {
    return failure(Error(e.what()));
  }
}

}  // namespace

Result<std::string> BuildVerificationQR(std::string_view url) {
  if (url.empty()) return failure(Error("verification URL is required"));
  auto code = encodeMedium(url);
  if (!code) return failure(wrap(code.error(), "encode verification QR"));
  const int width = code->getSize();
  // Modules scaled by nearest neighbour onto the fixed canvas, quiet zone included.
  const int modules = width + 2 * kQuietModules;
  const int size = verificationQRSize;
  std::vector<uint8_t> grey(static_cast<std::size_t>(size) * size, 255);
  for (int y = 0; y < size; ++y) {
    int my = y * modules / size - kQuietModules;
    for (int x = 0; x < size; ++x) {
      int mx = x * modules / size - kQuietModules;
      if (mx < 0 || my < 0 || mx >= width || my >= width) continue;
      if (code->getModule(mx, my)) grey[static_cast<std::size_t>(y) * size + x] = 0;
    }
  }
  auto png = encodePng(grey, size);
  if (!png) return failure(wrap(png.error(), "encode verification QR"));
  return base64Std(*png);
}

}  // namespace nolt::core
