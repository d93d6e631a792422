// Windows-only helpers of the platform layer: system error codes as error values, and the
// conversions between the program's UTF-8 text and the wide strings Windows calls take.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::platform {

// A Windows error code (GetLastError or an HRESULT) as an error value. Codes with a C library
// counterpart carry that number in SystemError, so isNotExist and the message text are the same
// as on other systems; any other code reads as the system's own description.
Error windowsError(unsigned long code);

// UTF-8 to UTF-16; fails on text that is not valid UTF-8 or holds a NUL.
[[nodiscard]] Result<std::wstring> toWide(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view text);

}  // namespace nolt::platform

namespace nolt::platform::win32 {

// The console input mode to put back if Ctrl-C arrives while a masked read has echo off;
// `handle` null clears it.
void setConsoleModeToRestore(void* handle, unsigned long mode);

// Brackets writing a file: if Ctrl-C arrives in between, the file is removed as the process
// ends, so no partial file is left under its name. beginWrite fails once Ctrl-C has arrived.
bool beginWrite(const std::wstring& path);
void endWrite();

}  // namespace nolt::platform::win32
