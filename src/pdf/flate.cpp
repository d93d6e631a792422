/*
 * Packs and unpacks zlib streams. Deflate sizes its output up front and finishes in one call,
 * while Inflate cannot know the size and works chunk by chunk under the caller's limit. Inflate
 * reports a bad header with one shared error value, which IsHeaderError later tells apart from
 * damage further on.
 */
#include "pdf/flate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace nolt::pdf {
namespace {

const Error kBadHeader("bad zlib header");

// RFC 1950: method 8 with a window of at most 32 KiB, no preset dictionary, check bits valid.
bool goodHeader(std::string_view data) {
  if (data.size() < 2) return false;
  auto cmf = static_cast<uint8_t>(data[0]), flg = static_cast<uint8_t>(data[1]);
  // The bytes 78 9C pass: 0x78 * 256 + 0x9C = 30876 = 31 * 996.
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

}  // namespace

Result<std::string> Deflate(std::string_view data) {
  if (data.size() > std::numeric_limits<uLong>::max() / 2) {
    return failure(Error("deflate: data too large"));
  }
  // The worst-case size goes in as capacity; compress2 replaces it with the length written.
  uLongf bound = compressBound(static_cast<uLong>(data.size()));
  std::string out(bound, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                     reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                     Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) return failure(errorf("deflate: zlib error {}", rc));
  out.resize(bound);
  return out;
}

Result<std::string> Inflate(std::string_view data, std::size_t limit) {
  if (!goodHeader(data)) return failure(kBadHeader);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return failure(Error("damaged data: zlib init failed"));
  std::string out;
  char chunk[16384];
  std::size_t pos = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0 && pos < data.size()) {
      // avail_in is narrower than size_t on 64-bit platforms, so input goes in pieces of at most 1
      // GiB.
      std::size_t n = std::min<std::size_t>(data.size() - pos, 1u << 30);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
      zs.avail_in = static_cast<uInt>(n);
      pos += n;
    }
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress; with all input consumed, the stream is cut short.
    bool stalled = rc == Z_BUF_ERROR && zs.avail_in == 0 && pos == data.size();
    if (stalled || (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)) {
      std::string detail = zs.msg ? zs.msg : (stalled ? "unexpected end of data" : "zlib error");
      inflateEnd(&zs);
      return failure(errorf("damaged data: {}", detail));
    }
    const std::size_t got = sizeof chunk - zs.avail_out;
    // Checked before appending, without overflow: limit 100 with 90 held refuses 16 more bytes but
    // accepts 10.
    if (got > limit - std::min(limit, out.size())) {
      inflateEnd(&zs);
      return failure(errorf("inflates to more than {} bytes", limit));
    }
    out.append(chunk, got);
  }
  inflateEnd(&zs);
  return out;
}

bool IsHeaderError(const Error& err) {
  return is(err, kBadHeader);
}

}  // namespace nolt::pdf
