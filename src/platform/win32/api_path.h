#pragma once
// Text and paths as the wide (UTF-16) calls of Windows take them. Inside
// src/platform/win32 only.

#include <string>
#include <string_view>

namespace quillon::platform::win32 {

// The program's text is UTF-16 already; wchar_t is its 16-bit unit here.
inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string Narrow16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// What Windows makes of the path against the current folder
// (GetFullPathNameW): absolute, "/" turned into "\", "." and ".." folded, a
// single trailing dot of a part and the trailing dots and spaces of the last
// part dropped, as every file call does with a path. The current folder for
// an empty path.
std::wstring FullWidePath(std::u16string_view path);

// The path to hand to a file call: made absolute by FullWidePath, and given
// the "\\?\" prefix ("\\?\UNC\" for a share) when it is too long for the
// calls without it. Every path a file call takes goes through here, so a
// long path works wherever a short one does, and both name the same file.
std::wstring ApiPath(std::u16string_view path);
// The same for a path FullWidePath made already.
std::wstring ApiPathOfFull(std::wstring full);

}  // namespace quillon::platform::win32
