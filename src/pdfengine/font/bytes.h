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

namespace nolt::font {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  std::size_t size() const { return data_.size(); }

  // Whether the n bytes at pos lie inside the data (false on any overflow).
  bool has(std::size_t pos, std::size_t n) const {
    return pos <= data_.size() && n <= data_.size() - pos;
  }

  // Each returns nullopt when the value does not lie wholly inside the data.
  std::optional<uint16_t> u16(std::size_t pos) const {
    if (!has(pos, 2)) return std::nullopt;
    return static_cast<uint16_t>(data_[pos] << 8 | data_[pos + 1]);
  }
  std::optional<int16_t> i16(std::size_t pos) const {
    auto v = u16(pos);
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
  }
  std::optional<uint32_t> u32(std::size_t pos) const {
    if (!has(pos, 4)) return std::nullopt;
    return static_cast<uint32_t>(data_[pos]) << 24 | static_cast<uint32_t>(data_[pos + 1]) << 16 |
           static_cast<uint32_t>(data_[pos + 2]) << 8 | static_cast<uint32_t>(data_[pos + 3]);
  }
  // A four-byte table or feature tag.
  std::optional<std::string> tag(std::size_t pos) const {
    if (!has(pos, 4)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data_.data() + pos), 4);
  }
  std::optional<std::span<const uint8_t>> bytes(std::size_t pos, std::size_t n) const {
    if (!has(pos, n)) return std::nullopt;
    return data_.subspan(pos, n);
  }

 private:
  std::span<const uint8_t> data_;
};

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
