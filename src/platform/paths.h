// Where the program's UTF-8 text becomes a file name and back. On Windows a narrow
// std::filesystem::path is read in the ANSI code page, so a name outside ASCII (an argument, a
// profile folder, a bundle named in the environment) would name another file or none; every
// path the program takes in or prints passes through these functions instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nolt::platform {

// The file name written as UTF-8 text. Bytes that are not UTF-8 become U+FFFD on Windows (the
// name then opens no file) and are kept as they are elsewhere.
std::filesystem::path pathFromUtf8(std::string_view text);

// The file name as UTF-8 text, for messages and for libraries that take UTF-8 names.
std::string pathToUtf8(const std::filesystem::path& path);

// `path` in double quotes for a message, as the user typed it: quote()'s escapes for quotes and
// control characters, but on Windows a backslash stays single (it is the separator there, and
// "C:\\work\\q.json" is not what anyone typed).
std::string quotePath(std::string_view path);

// Empty when `path`, a name the user typed for a file to write, names an ordinary file here;
// otherwise the reason it does not. On Windows a colon anywhere but after the drive letter
// names a hidden stream of another file ("bad:name.pdf" is the stream "name.pdf" of the file
// "bad" on NTFS), so it is refused; other systems take every name.
std::string writeNameProblem(std::string_view path);

// The environment variable `name` as UTF-8 text, or nullopt when it is unset.
std::optional<std::string> getEnv(const char* name);

}  // namespace nolt::platform
