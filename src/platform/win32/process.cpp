#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/api_path.h"

namespace quillon::platform {

void StartProcess() {
  // A drive without a medium, or a share that is gone, fails the call that
  // touches it instead of asking the user in a window.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::vector<std::u16string> CommandLineArguments(int, char**) {
  // The C run-time's argv holds the arguments in the ANSI code page, which
  // loses every letter outside it; the wide command line holds them all.
  std::vector<std::u16string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  args.reserve(count > 1 ? static_cast<std::size_t>(count - 1) : 0);
  for (int i = 1; i < count; ++i) args.push_back(win32::Narrow16(wide[i]));
  ::LocalFree(wide);
  return args;
}

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

bool ProcessIsAlive(unsigned long process) {
  if (process == 0) return false;
  const HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process);
  // A process that is there but not ours to look at is alive.
  if (handle == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  ::CloseHandle(handle);
  return running;
}

char16_t LocaleDecimalSeparator() {
  wchar_t separator[8] = {};
  const int size = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  // The size counts the terminator: one character and it.
  if (size != 2) return u'.';
  return static_cast<char16_t>(separator[0]);
}

}  // namespace quillon::platform
