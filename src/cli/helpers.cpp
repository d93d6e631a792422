/*
 * Formats sizes and text for display, writes files with the path named in the error, and reads
 * single fields out of JSON answers. The functions share no state. The two JSON readers differ in
 * strictness: stringField turns an unexpected type into an empty string, while wholeField reports
 * it as an error.
 */
#include "cli/helpers.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "platform/files.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/text.h"
#include "util/utf8.h"

namespace nolt::cli {

std::string humanBytes(int64_t size) {
  if (size < 1024) return fmt::format("{} B", size);
  double value = static_cast<double>(size);
  for (const char* unit : {"KB", "MB", "GB"}) {
    // 1536 becomes 1.5 here and returns as "1.5 KB"; a value still at 1024 or above moves on to
    // the next unit. Negative sizes have already left as plain bytes.
    value /= 1024;
    if (value < 1024) return fmt::format("{:.1f} {}", value, unit);
  }
  return fmt::format("{:.1f} TB", value / 1024);
}

std::string truncate(std::string_view text, std::size_t limit) {
  std::u32string collapsed;
  bool pendingSpace = false;
  for (char32_t c : utf8::decodeAll(text)) {
    if (isSpaceRune(c)) {
      // The space is held back until another character follows, so trailing white space is never
      // written, and white space before the first character is forgotten.
      pendingSpace = !collapsed.empty();
      continue;
    }
    if (pendingSpace) collapsed.push_back(U' ');
    pendingSpace = false;
    collapsed.push_back(c);
  }
  if (collapsed.size() > limit) {
    collapsed.resize(limit - 1);
    collapsed.push_back(U'\u2026');
  }
  std::string out;
  for (char32_t c : collapsed)
    utf8::append(out, c);
  return out;
}

bool containsFold(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  return toLower(haystack).find(toLower(needle)) != std::string::npos;
}

Status writeFile(const std::filesystem::path& path, std::string_view data) {
  if (auto st = platform::writeFile(path, data, 0644); !st) {
    return failure(wrap(st.error(), fmt::format("write {}", path.string())));
  }
  return {};
}

std::string stringField(const nlohmann::json& values, std::string_view key) {
  if (!values.is_object()) return "";
  auto it = values.find(key);
  if (it == values.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  // Unsigned goes first: the library's is_number_integer also accepts unsigned values, and reading
  // one above the int64_t maximum as int64_t would change it.
  if (it->is_number_unsigned()) return fmt::format("{}", it->get<uint64_t>());
  if (it->is_number_integer()) return fmt::format("{}", it->get<int64_t>());
  return "";
}

Result<std::optional<int64_t>> wholeField(const nlohmann::json& values, std::string_view key) {
  if (!values.is_object()) return std::optional<int64_t>();
  auto it = values.find(key);
  if (it == values.end() || it->is_null()) return std::optional<int64_t>();
  if (auto n = exactInt64(*it)) return std::optional<int64_t>(*n);
  return failure(errorf("read server response: {} must be a whole number, got {}", quote(key),
                        describeJSON(*it)));
}

}  // namespace nolt::cli
