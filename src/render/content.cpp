/*
 * Looks up files by exact name, handing back either an owned copy or a borrowed view.
 */
#include "render/content.h"

#include <fmt/format.h>

namespace nolt::render {

Result<std::vector<uint8_t>> MemoryFS::ReadFile(std::string_view name) const {
  auto it = files_.find(name);
  if (it == files_.end()) return failure(errorf("open {}: file does not exist", name));
  return std::vector<uint8_t>(it->second.bytes.begin(), it->second.bytes.end());
}

std::optional<std::span<const uint8_t>> MemoryFS::Permanent(std::string_view name) const {
  auto it = files_.find(name);
  // A file not added as permanent answers like an unknown name, so the caller falls back to
  // ReadFile.
  if (it == files_.end() || !it->second.permanent) return std::nullopt;
  return it->second.bytes;
}

}  // namespace nolt::render
