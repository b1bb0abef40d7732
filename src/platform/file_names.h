#pragma once
// Which file names this system's file systems take, and when two names are
// one file.

#include <string>
#include <string_view>

namespace quillon::platform {

// Whether names that differ only in letter case name one file here:
// Windows's file systems ignore letter case, those of POSIX systems tell it
// apart.
bool FileNamesIgnoreCase();

// The name as the file system compares it: two names with one key name one
// file. Upper case where letter case is ignored, the name itself elsewhere.
std::u16string FileNameKey(std::u16string_view name);

// Why a file of this name (without a folder) cannot be made here; empty when
// it can. On Windows: a reserved device name (see ReservedDeviceName), or a
// trailing dot or space, which Windows drops, so that the file would get
// another name. Nothing on POSIX systems.
std::u16string FileNameProblem(std::u16string_view name);

// The device that a file name stands for on Windows: CON, PRN, AUX, NUL,
// COM1 to COM9 and LPT1 to LPT9 (also with the digits ¹, ² and ³), in any
// letter case, as the name's first dotted part, spaces before the dot
// ignored ("aux.Foo.pas", "Con", "nul .txt"). Upper case; empty for a name
// that is none. The same rule on every system, so that it can be tried
// anywhere.
std::u16string ReservedDeviceName(std::u16string_view name);

}  // namespace quillon::platform
