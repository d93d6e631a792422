// A bounds-checked big-endian reader over font bytes: every read either succeeds inside the
// span or reports failure, so no parser touches memory outside the bytes it was given. It reads
// in two ways: from a cursor that each read moves on (a table read front to back), or at a
// position given with each read (offsets a table points to), which leaves the cursor alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace nolt::pdf {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  std::size_t size() const { return data_.size(); }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }

  // Moves to an absolute position; false (and no move) when it lies past the end.
  bool seek(std::size_t pos) {
    if (pos > data_.size()) return false;
    pos_ = pos;
    return true;
  }
  bool skip(std::size_t n) {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }

  // Each read advances past the value; nullopt (and no move) when the value does not fit.
  std::optional<uint8_t> u8() {
    if (remaining() < 1) return std::nullopt;
    return data_[pos_++];
  }
  std::optional<uint16_t> u16() {
    if (remaining() < 2) return std::nullopt;
    uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::optional<int16_t> i16() {
    auto v = u16();
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
  }
  std::optional<uint32_t> u32() {
    if (remaining() < 4) return std::nullopt;
    uint32_t v = (uint32_t{data_[pos_]} << 24) | (uint32_t{data_[pos_ + 1]} << 16) |
                 (uint32_t{data_[pos_ + 2]} << 8) | uint32_t{data_[pos_ + 3]};
    pos_ += 4;
    return v;
  }
  std::optional<int32_t> i32() {
    auto v = u32();
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
  }

  // The n bytes at the current position, advancing past them; nullopt when they do not fit.
  std::optional<std::span<const uint8_t>> bytes(std::size_t n) {
    if (n > remaining()) return std::nullopt;
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  // Whether the n bytes at pos lie inside the data (false on any overflow).
  bool has(std::size_t pos, std::size_t n) const {
    return pos <= data_.size() && n <= data_.size() - pos;
  }

  // Each positional read returns nullopt when the value does not lie wholly inside the data.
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

  // The sub-range [offset, offset + length) of the whole data; nullopt when it runs past the end
  // (overflow included).
  std::optional<std::span<const uint8_t>> range(std::size_t offset, std::size_t length) const {
    if (offset > data_.size() || length > data_.size() - offset) return std::nullopt;
    return data_.subspan(offset, length);
  }

 private:
  std::span<const uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace nolt::pdf
