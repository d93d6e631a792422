// An append-only byte sink that counts what passes through it, so writers take object offsets
// from the count at the moment they open an object instead of recomputing them afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nolt::pdf {

class CountingSink {
 public:
  void write(std::string_view bytes) {
    out_.append(bytes);
    count_ += bytes.size();
  }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  uint64_t count() const { return count_; }
  // Hands over the bytes written so far and leaves the sink empty (the count stays).
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  uint64_t count_ = 0;
};

}  // namespace nolt::pdf
