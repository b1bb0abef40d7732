#include "platform/win32/api_path.h"

#include <windows.h>

namespace quillon::platform::win32 {

namespace {

// Paths from this long on take the prefix: the limit of CreateDirectoryW
// (MAX_PATH less room for an 8.3 name), a little below that of the others.
constexpr std::size_t kLongPath = MAX_PATH - 12;

bool StartsWith(std::wstring_view text, std::wstring_view start) { return text.substr(0, start.size()) == start; }

// "\\?\" and "\\.\" paths go to the system as they are: no folding, no
// prefix.
bool IsDevicePath(std::wstring_view path) {
  return path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
         (path[2] == L'?' || path[2] == L'.') && (path[3] == L'\\' || path[3] == L'/');
}

}  // namespace

std::wstring FullWidePath(std::u16string_view path) {
  std::wstring given = Wide(path);
  if (given.empty()) given = L".";
  if (IsDevicePath(given) && given[2] == L'?') return given;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return given;  // a path the system cannot make anything of: its calls fail on it
    if (size < full.size()) {
      full.resize(size);
      return full;
    }
    full.resize(size);  // the size needed, terminator included
  }
}

std::wstring ApiPathOfFull(std::wstring full) {
  if (full.size() < kLongPath || IsDevicePath(full)) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring ApiPath(std::u16string_view path) { return ApiPathOfFull(FullWidePath(path)); }

}  // namespace quillon::platform::win32
