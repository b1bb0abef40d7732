#pragma once
// Archive mode: a first argument whose extension is exactly ".jar" is walked
// as a JAR archive, and every class entry in it is parsed, listed and written
// as a unit into OutputPath.

#include <string>

namespace quillon {

class TJavaJarFile;
class TStream;

// The folder the units of archive entries go to; empty means the current
// working folder. Set by RunArchiveMode, read by ProcessJarEntry.
extern std::u16string OutputPath;

// True when the path extension of `arg1` is exactly ".jar" (case-sensitive).
// Raises EArgumentException ("Ungültige Zeichen im Dateinamen") for a path
// with invalid characters, before any file is touched.
bool IsArchiveInput(const std::u16string& arg1);

// Converts every class entry of the archive `arg1` into `arg2` (stored as
// given, empty for the current folder). Raises when the archive cannot be
// opened or is not a zip archive. An entry that fails is skipped with one
// line on standard error, "quillon: skipped <entry>: <kind>: <message>",
// and counted in ArchiveModeSkippedCount.
void RunArchiveMode(const std::u16string& arg1, const std::u16string& arg2);

// Entries skipped by the last RunArchiveMode; the driver ends with status 2
// when this is not 0.
int ArchiveModeSkippedCount();

// The per-entry handler: rewinds the stream, parses it under the entry's
// name (printing the listing) and writes the unit into OutputPath.
void ProcessJarEntry(TJavaJarFile* Sender, TStream& AStream, const std::u16string& AFileName);

}  // namespace quillon
