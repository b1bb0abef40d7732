#pragma once
// Path helpers. "/" separates folders; the extension rule also stops at "\".

#include <string>
#include <string_view>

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

// Joins a folder and a file name with one "/". Raises EArgumentException
// ("Ungültige Zeichen im Pfad") when either holds an invalid character.
std::u16string CombinePath(std::u16string_view folder, std::u16string_view name);

// The folder part of a path, without the trailing separator; empty when there
// is none. Raises EArgumentException ("Ungültige Zeichen im Dateinamen").
std::u16string ExtractFileDir(std::u16string_view path);

// Creates the folder and every missing parent. Returns false when it could not
// (errno tells why); the failure shows when a file is created in it.
bool ForceDirectories(std::u16string_view folder);

// Whether files can be made in the folder without making anything: 0 when the
// folder (or, for a missing one, the nearest existing folder above it) is a
// folder we may write to, else the errno value that says why not. Empty
// means the current folder.
int FolderWriteError(std::u16string_view folder);

}  // namespace quillon
