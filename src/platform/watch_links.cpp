/*
 * Follows a symbolic link hop by hop, keeping each name passed, so that both watches can compare
 * chains to notice a swapped link.
 */
#include "platform/watch_links.h"

#include <algorithm>
#include <system_error>

namespace nolt::platform::watch {

std::vector<std::filesystem::path> linkChain(const std::filesystem::path& file) {
  // The system's own bound on links followed in one lookup.
  constexpr std::size_t kMaxLinks = 40;
  std::vector<std::filesystem::path> chain{file};
  // The chain starts with `file` itself, so 40 links give at most 41 names.
  while (chain.size() <= kMaxLinks) {
    const std::filesystem::path& at = chain.back();
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec)) || ec) break;
    std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec || target.empty()) break;
    if (target.is_relative()) target = at.parent_path() / target;
    // Paths compare as spelled: x linking to ./x gives ./x, then ././x, and stops at the bound.
    if (std::find(chain.begin(), chain.end(), target) != chain.end()) break;
    chain.push_back(std::move(target));
  }
  return chain;
}

}  // namespace nolt::platform::watch
