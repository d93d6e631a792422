#include <windows.h>

#include <climits>

#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/win32.h"
#include "util/quote.h"

namespace nolt::platform {

std::filesystem::path pathFromUtf8(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int len = static_cast<int>(text.size());
  // Without MB_ERR_INVALID_CHARS: a stray byte becomes U+FFFD rather than an empty name, which
  // would mean the current directory.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), len, wide.data(), n);
  return std::filesystem::path(std::move(wide));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  return toUtf8(path.native());
}

// From the process's own environment block, which is wide: the C runtime's _wgetenv may build
// its copy from the narrow one, in the ANSI code page.
std::optional<std::string> getEnv(const char* name) {
  auto wideName = toWide(name);
  if (!wideName) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n =
        GetEnvironmentVariableW(wideName->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return toUtf8(value);
    }
    // Too small: n is the size needed, the terminating NUL included. The block is bounded
    // (32767 characters a variable), so this ends.
    value.assign(n, L'\0');
  }
}

std::string writeNameProblem(std::string_view path) {
  std::string_view rest = path;
  // The long-path and device prefixes, then a drive: their colon is the drive's.
  if (rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\")) rest.remove_prefix(4);
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    rest.remove_prefix(2);
  }
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view file = rest.substr(0, colon);
  if (const std::size_t sep = file.find_last_of("\\/"); sep != std::string_view::npos)
    file.remove_prefix(sep + 1);
  return fmt::format(
      "a colon may only follow the drive letter; Windows would write a hidden stream of the "
      "file {} instead",
      quote(file));
}

std::string quotePath(std::string_view path) {
  // Each part between separators quoted on its own, the quotes around it dropped.
  std::string out = "\"";
  for (std::size_t start = 0;;) {
    const std::size_t sep = path.find('\\', start);
    const std::string part =
        quote(path.substr(start, sep == std::string_view::npos ? sep : sep - start));
    out.append(part, 1, part.size() - 2);
    if (sep == std::string_view::npos) break;
    out += '\\';
    start = sep + 1;
  }
  return out + "\"";
}

}  // namespace nolt::platform
