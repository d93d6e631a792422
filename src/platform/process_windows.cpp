#include "platform/process.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/interrupt.h"
#include "platform/win32.h"

namespace nolt::platform {
namespace {

// What the Ctrl-C handler puts right before the process ends. It runs on a thread of its own,
// so everything it reads is guarded by one lock.
std::mutex gLock;
bool gInterrupted = false;
HANDLE gConsoleIn = nullptr;
DWORD gConsoleInMode = 0;
std::wstring gWriting;
UINT gOutputCodePage = 0;

void restoreOutputCodePage() {
  if (gOutputCodePage != 0) SetConsoleOutputCP(gOutputCodePage);
}

BOOL WINAPI onConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;
  }
  // Inside a point of no return the command stops by itself and says what it left behind.
  if (event != CTRL_CLOSE_EVENT && deferringInterrupts()) {
    recordInterrupt(2);  // SIGINT's number, for the same exit status as elsewhere
    return TRUE;
  }
  {
    std::lock_guard<std::mutex> hold(gLock);
    gInterrupted = true;
    if (gConsoleIn != nullptr) SetConsoleMode(gConsoleIn, gConsoleInMode);
    // The writer opened the file sharing deletion: it goes as the handle closes at exit.
    if (!gWriting.empty()) DeleteFileW(gWriting.c_str());
    restoreOutputCodePage();
    // The status a shell reports for an interrupted program; ended at once, as the signal's
    // default action ends it on other systems, without running code the main thread may be in.
    // Still holding the lock, so no file is created between the removal and the end.
    TerminateProcess(GetCurrentProcess(), 130);
  }
  return TRUE;
}

}  // namespace

namespace win32 {

void setConsoleModeToRestore(void* handle, unsigned long mode) {
  std::lock_guard<std::mutex> hold(gLock);
  gConsoleIn = static_cast<HANDLE>(handle);
  gConsoleInMode = mode;
}

void* createRemovedOnInterrupt(const std::wstring& path, unsigned long disposition) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gInterrupted) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) gWriting = path;
  return file;
}

void endWrite() {
  std::lock_guard<std::mutex> hold(gLock);
  gWriting.clear();
}

}  // namespace win32

std::vector<std::string> startProcess(int, char**) {
  // Local dates and times follow the time zone set in Windows. The C library would follow a TZ
  // variable instead (one left by a POSIX tool, a script or a build environment), in its own
  // syntax, and date a document a day off; without it, it asks Windows.
  _wputenv(L"TZ=");
  SetEnvironmentVariableW(L"TZ", nullptr);
  _tzset();
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const UINT previous = GetConsoleOutputCP();
  if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    // The console outlives the program: it gets its own code page back.
    gOutputCodePage = previous;
    std::atexit([] {
      std::lock_guard<std::mutex> hold(gLock);
      restoreOutputCodePage();
    });
  }
  SetConsoleCtrlHandler(onConsoleControl, TRUE);

  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i)
    args.push_back(toUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace nolt::platform
