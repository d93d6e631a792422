// Big-endian reading and writing of font data. Every read of font bytes goes through ByteReader,
// which answers "absent" for anything that does not lie wholly inside the data, so a damaged or
// hostile font can shorten what is read but never make a read leave its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/bytes.h"

namespace nolt::font {

// Font bytes are read through the PDF layer's reader, the one bounds-checked reader there is.
using pdf::ByteReader;

// Appends big-endian values to a growing byte buffer.
class ByteWriter {
 public:
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v >> 8));
    out_.push_back(static_cast<uint8_t>(v));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
  }
  void tag(std::string_view t) {
    for (std::size_t i = 0; i < 4; ++i)
      out_.push_back(i < t.size() ? t[i] : ' ');
  }
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }

  std::size_t size() const { return out_.size(); }
  std::vector<uint8_t>& data() { return out_; }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace nolt::font
