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

// Creates the file `path` (CreateFileW for writing with `disposition`, sharing deletion) and
// marks it for removal if Ctrl-C arrives, in one step the Ctrl-C handler waits for, so no
// interrupted run leaves it behind; until endWrite, Ctrl-C removes it as the process ends.
// Gives INVALID_HANDLE_VALUE with the last error set on failure (ERROR_OPERATION_ABORTED once
// Ctrl-C has arrived).
void* createRemovedOnInterrupt(const std::wstring& path, unsigned long disposition);
// The file is finished (renamed into place, or removed): Ctrl-C no longer touches it.
void endWrite();

}  // namespace nolt::platform::win32
