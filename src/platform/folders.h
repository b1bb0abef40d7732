#pragma once
// The file system by path: folders, what a path names, the current folder,
// and the rules of paths on this system.

#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace quillon::platform {

// The separator this system writes between folders.
extern const char16_t kPathSeparator;
// Whether `c` separates folders on this system ("/"; "\" too on Windows).
bool IsPathSeparator(char16_t c);
// The path made absolute against the current folder, "." and ".." folded,
// symbolic links left alone.
std::u16string FullPath(std::u16string_view path);
// True when the path does not depend on the current folder.
bool IsAbsolutePath(std::u16string_view path);
// How many characters at the start of the path name its root ("/" here;
// "C:\", "C:" or "\\server\share\" on Windows); 0 for a relative path.
std::size_t RootLength(std::u16string_view path);

enum class TPathKind { Missing, Folder, File, Other };
// What `path` names; a symbolic link is followed unless `follow_links` is
// false (a dangling one is then Other). Missing also when the path cannot be
// looked at.
TPathKind KindOfPath(std::u16string_view path, bool follow_links = true);

// Makes one folder whose parent exists; an error when it cannot, also when
// something of that name is there already (a folder then is no error).
TSystemError MakeFolder(std::u16string_view path);
// Removes the folder when it is empty; nothing otherwise.
void RemoveEmptyFolder(std::u16string_view path);
// Makes a file of a fresh name in the folder (empty: the current one) and
// removes it again: what it takes to tell whether units can be made there.
// The name is a temporary file's (platform/temporary_names.h).
TSystemError TryFileIn(std::u16string_view folder);
// Removes the file when it is a regular file; a symbolic link (not followed),
// a folder or anything else stays, and is an error.
TSystemError RemoveRegularFile(std::u16string_view path);

struct TFolderEntry {
  std::u16string Name;  // without the folder
  TPathKind Kind = TPathKind::Other;  // links followed
};
// The entries of a folder, "." and ".." left out, in no particular order.
std::vector<TFolderEntry> ListFolder(std::u16string_view path, TSystemError& error);

}  // namespace quillon::platform
