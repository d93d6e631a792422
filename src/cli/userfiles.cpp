/*
 * Reads, inspects and writes files named by a caller, and judges whether a suggested download name
 * may be used. The text overloads turn UTF-8 into a path and hand over to the path overloads,
 * which do the work and put the verb and the path before the cause of a failure.
 * downloadNameProblem checks the text first and the disk last, and returns the first reason it
 * finds.
 */
#include "cli/userfiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/syserror.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/text.h"
#include "util/utf8.h"

namespace nolt::cli {

Status writeFile(const std::filesystem::path& path, std::string_view data) {
  if (auto st = platform::writeFile(path, data); !st) {
    return failure(wrap(st.error(), fmt::format("write {}", platform::pathToUtf8(path))));
  }
  return {};
}

Status writeFile(const std::string& path, std::string_view data) {
  // The name is checked on its text form, before conversion; the path overload makes no such check
  // itself.
  if (std::string problem = platform::writeNameProblem(path); !problem.empty())
    return failure(errorf("write {}: {}", path, problem));
  return writeFile(platform::pathFromUtf8(path), data);
}

Result<FileStatus> statFile(const std::string& path) {
  return statFile(platform::pathFromUtf8(path));
}

Result<std::string> readRegularFile(const std::string& path, std::size_t limit) {
  return readRegularFile(platform::pathFromUtf8(path), limit);
}

Result<FileStatus> statFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec)
    return failure(
        wrap(platform::errnoError(ec.value()), fmt::format("read {}", platform::pathToUtf8(path))));
  // A missing file may be reported by its type alone with no error code, so it is given ENOENT
  // here and fails like the other errors.
  if (st.type() == std::filesystem::file_type::not_found) {
    return failure(
        wrap(platform::errnoError(ENOENT), fmt::format("read {}", platform::pathToUtf8(path))));
  }
  FileStatus out;
  out.isDirectory = st.type() == std::filesystem::file_type::directory;
  if (st.type() == std::filesystem::file_type::regular) {
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
      return failure(wrap(platform::errnoError(ec.value()),
                          fmt::format("read {}", platform::pathToUtf8(path))));
    }
    // A size above INT64_MAX would turn negative in the cast, so it is capped first. Anything but
    // a regular file keeps size 0.
    out.size = static_cast<int64_t>(std::min<std::uintmax_t>(size, INT64_MAX));
  }
  return out;
}

Result<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit) {
  const auto where = fmt::format("read {}", platform::pathToUtf8(path));
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  // A failed status or a missing file goes on to the read below, so that its error is the one
  // reported. Other kinds stop here, before an open that could block.
  if (!ec && st.type() != std::filesystem::file_type::regular &&
      st.type() != std::filesystem::file_type::not_found) {
    return failure(
        wrap(Error(st.type() == std::filesystem::file_type::directory ? "is a directory"
                                                                      : "not a regular file"),
             where));
  }
  auto data = platform::readFileIfExists(path, limit);
  if (!data) return failure(wrap(data.error(), where));
  // The result has two layers: a successful read holding an empty optional means there is no such
  // file.
  if (!*data) return failure(wrap(platform::errnoError(ENOENT), where));
  return std::move(**data);
}

namespace {

// Counted in bytes, not characters: 100 characters of three bytes each make 300 and are refused.
constexpr std::size_t kLongestFileName = 255;

}  // namespace

std::string downloadNameProblem(std::string_view name) {
  if (name.empty()) return "is empty";
  // Longer than a file name may be on the systems the program runs on.
  if (name.size() > kLongestFileName) {
    return fmt::format("is too long ({} bytes, more than {})", name.size(), kLongestFileName);
  }
  // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative, pass
  // the test below 0x20 and get every non-ASCII name refused.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "holds a control character";
  }
  for (std::size_t i = 0; i < name.size();) {
    const utf8::Rune r = utf8::decode(name, i);
    if (!r.valid) return "is not valid UTF-8";
    // A direction override shows the name's end first: "\u202Epmud.exe" reads "exe.dump".
    const char32_t c = r.value;
    // The C1 controls drive a terminal as the C0 ones do, and the separators start a new line.
    if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) return "holds a control character";
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
        c == 0x200F || c == 0x061C) {
      return "holds a bidirectional control character";
    }
    i += r.width;
  }
  if (name.find_first_not_of(' ') == std::string_view::npos) return "is only spaces";
  // Windows drops a trailing space, and a shell line shows none, so the file would not be the
  // one the user sees named.
  if (name.back() == ' ') return "ends with a space";
  if (name.front() == '.') return "starts with a dot";
  if (name.front() == '-') return "starts with a dash";
  // Windows opens a device for these names whatever the extension, and the program is built
  // for Windows too.
  std::string stem = toUpper(name.substr(0, name.find('.')));
  // "nul .txt" gives the stem "NUL ", which matches the list only once its trailing space is gone.
  while (!stem.empty() && (stem.back() == ' '))
    stem.pop_back();
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  bool device = std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices);
  // "com1.txt" has the stem "COM1" and is a device; "com10.txt" has a stem of five characters and
  // is not.
  if ((stem.starts_with("COM") || stem.starts_with("LPT")) && stem.size() == 4 && stem[3] >= '0' &&
      stem[3] <= '9') {
    device = true;
  }
  if (device) return "is a device name";
  std::error_code ec;
  // The link itself is examined, not its target, so a link that points nowhere still counts as an
  // existing file.
  const auto type = std::filesystem::symlink_status(platform::pathFromUtf8(name), ec).type();
  // This test must come before the one on ec, since a missing file may set ec too, and here it is
  // the good outcome.
  if (type == std::filesystem::file_type::not_found) return {};
  if (ec)
    return fmt::format("cannot be looked at ({})", platform::errnoError(ec.value()).message());
  return "already exists";
}

}  // namespace nolt::cli
