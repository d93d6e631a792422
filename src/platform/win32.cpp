/*
 * Maps Windows error codes to the program's error values and converts text between UTF-8 and
 * UTF-16. Codes with a close errno counterpart go through errnoError; the others take their
 * wording from the system, which arrives as UTF-16 and passes through toUtf8 before it is tidied.
 * Both conversions call the Windows function twice, first to measure and then to fill a string of
 * exactly that size.
 */
#include "platform/win32.h"

#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/syserror.h"

namespace nolt::platform {

Error windowsError(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return errnoError(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return errnoError(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return errnoError(EEXIST);
    case ERROR_DIRECTORY:
      return errnoError(ENOTDIR);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return errnoError(ENOSPC);
    case ERROR_FILENAME_EXCED_RANGE:
      return errnoError(ENAMETOOLONG);
    case ERROR_INVALID_NAME:
      return errnoError(EINVAL);
    default:
      break;
  }
  // With ALLOCATE_BUFFER the call allocates the text itself and stores its address here, hence the
  // cast of a pointer to the pointer. IGNORE_INSERTS leaves placeholders such as %1 alone, since
  // no arguments are passed.
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string message = n > 0 ? toUtf8(std::wstring_view(text, n)) : std::string();
  // LocalFree accepts null, so a failed lookup needs no branch; the text has already been copied
  // into `message`.
  LocalFree(text);
  // "Access is denied.\r\n" becomes "access is denied", in the manner of the other reasons.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(code);
  // `message` has at least one character by now because of the fallback above. Adding 32 lowers an
  // ASCII capital: 'A' (65) becomes 'a' (97).
  if (message[0] >= 'A' && message[0] <= 'Z') message[0] = static_cast<char>(message[0] + 32);
  return Error::withPayload(std::move(message), SystemError{EIO});
}

Result<std::wstring> toWide(std::string_view text) {
  // MultiByteToWideChar treats a zero length as an error, so empty text is answered before the
  // call.
  if (text.empty()) return std::wstring();
  if (text.size() > static_cast<std::size_t>(INT_MAX) || text.find('\0') != std::string_view::npos)
    return failure(Error("text is not valid for the system"));
  const int len = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, nullptr, 0);
  if (n <= 0) return failure(Error("text is not valid UTF-8"));
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, out.data(), n);
  return out;
}

std::string toUtf8(std::wstring_view text) {
  // A UTF-16 unit takes at most three UTF-8 bytes, so this bound keeps the byte count within an
  // int. Longer text gives an empty string, as a failed conversion does.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX / 3)) return std::string();
  const int len = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace nolt::platform
