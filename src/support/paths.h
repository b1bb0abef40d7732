#pragma once
// Path helpers. The system's separators part folders ("/", and "\" too on
// Windows); the extension rule stops at both everywhere.

#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace quillon {

// True for a control character (below 32), double quote, "<", ">" or "|".
bool HasInvalidPathChars(std::u16string_view path);

// The text from the last "." to the end, "." included; empty when there is no
// "." or a "/" or "\" follows it. Raises EArgumentException
// ("Ungültige Zeichen im Dateinamen") for a path with invalid characters.
std::u16string PathExtension(std::u16string_view path);

// The path made absolute against the current folder, "." and ".." folded,
// symbolic links left alone.
std::u16string ExpandFileName(std::u16string_view path);

// Joins a folder and a file name with one separator. Raises EArgumentException
// ("Ungültige Zeichen im Pfad") when either holds an invalid character.
std::u16string CombinePath(std::u16string_view folder, std::u16string_view name);

// The folder part of a path, without the trailing separator; empty when there
// is none. Raises EArgumentException ("Ungültige Zeichen im Dateinamen").
std::u16string ExtractFileDir(std::u16string_view path);

// Creates the folder and every missing parent; the error when it could not
// (none: it is there).
platform::TSystemError ForceDirectories(std::u16string_view folder);

// Makes the folder with its missing parents and tries a file in it (made and
// removed again): no error when files can be made there, else the one that
// says why not. Empty means the current folder. Asking the file system itself
// catches what looking at the folder cannot: a dangling link, a file system
// that refuses new files, a read-only mount, a folder of the kernel's.
platform::TSystemError MakeWritableFolder(std::u16string_view folder);

// The folders of the path that do not exist yet, deepest first: what
// ForceDirectories would make.
std::vector<std::u16string> MissingFolders(std::u16string_view folder);
// Removes the folder when it is empty; nothing otherwise.
void RemoveEmptyFolder(std::u16string_view folder);

}  // namespace quillon
