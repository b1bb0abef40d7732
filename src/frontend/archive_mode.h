#pragma once
// Archive mode: a first argument whose extension is exactly ".jar" is walked
// as a JAR archive, and every class entry in it is parsed, listed and written
// as a unit into the run's output folder.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/safe_save.h"

namespace quillon {

class Exception;
class TJavaJarFile;
class TLibraryUnit;
struct TClassDigest;
class TStream;
class TextSink;

// True when the path extension of `AInputPath` is exactly ".jar"
// (case-sensitive). Raises EArgumentException ("Ungültige Zeichen im
// Dateinamen") for a path with invalid characters, before any file is touched.
bool IsArchiveInput(const std::u16string& AInputPath);

// What the conversion of one entry gives, before anything is saved. It
// depends on the entry alone, so entries may one day be converted side by
// side and committed in directory order.
struct TConvertedEntry {
  std::u16string EntryName;
  std::u16string UnitFileName;  // "<unit name>.pas"
  std::string UnitBytes;        // in the unit's code page
};

// The counts an archive run ends with.
struct TArchiveRunCounts {
  std::int64_t ClassesRead = 0;
  std::int64_t UnitsWritten = 0;
  std::int64_t EntriesSkipped = 0;
};

// One archive run: owns the output folder and what the run has done so far.
class TArchiveRun {
 public:
  // `AOutputPath` is stored as given; empty means the current folder.
  // `AThreads` threads convert entries side by side (0 or 1: none, every
  // entry is converted on the calling thread); the output is the same.
  // The listing of every entry goes to `AListing`, in directory order.
  TArchiveRun(std::u16string AOutputPath, unsigned AThreads, TextSink& AListing);

  const std::u16string& OutputPath() const { return FOutputPath; }

  // One-unit mode: every class goes into `ALibrary` (in directory order)
  // instead of a unit of its own; no unit file is written by the run.
  void SetLibrary(TLibraryUnit* ALibrary) { FLibrary = ALibrary; }
  const TArchiveRunCounts& Counts() const { return FCounts; }

  // Converts every class entry of the archive. Raises EFCreateError (the
  // folder's full path) before any entry is read when files cannot be made in
  // the output folder, and whatever the walker raises when the archive cannot
  // be opened or is not a zip archive. An entry that fails is skipped with one
  // line on standard error, "quillon: skipped <entry>: <kind>: <message>".
  void Run(const std::u16string& AArchivePath);

  // The walker's handler: converts the entry and commits it.
  void ProcessJarEntry(TJavaJarFile* Sender, TStream& AStream, const std::u16string& AFileName);

  // The per-entry step of one-unit mode: parses the entry, listing it into
  // `AListing`, and digests it for the library unit (nothing for a module or
  // package descriptor).
  static std::optional<TClassDigest> DigestEntry(TStream& AStream, const std::u16string& AEntryName,
                                                 TextSink& AListing);

  // The per-entry step: parses the entry, listing it into `AListing`, and
  // builds its unit in memory; nothing when the class gets no unit (a module
  // or package descriptor). Raises what the parser and the generator raise.
  static std::optional<TConvertedEntry> ConvertEntry(TStream& AStream, const std::u16string& AEntryName,
                                                     TextSink& AListing);

  // The commit step, in directory order: saves the unit into the output
  // folder (made when the first unit is saved) and tells on standard error
  // when it replaces the unit of an earlier entry of this run. A unit that a
  // worker has written already (`APending`) is only renamed into place.
  void CommitEntry(const TConvertedEntry& AEntry, std::optional<TPendingSave> APending = std::nullopt);

  void ReportSkippedEntry(const std::u16string& AEntryName, const Exception& AError);

 private:
  // A class entry that converted, in its turn: counted, and its unit saved
  // (or its digest added to the library unit).
  void AcceptClass(std::optional<TConvertedEntry> AEntry, std::optional<TClassDigest> ADigest,
                   std::optional<TPendingSave> APending);
  void MakeOutputFolder();
  std::u16string UnitPath(const std::u16string& AUnitFileName) const;
  void RunOnThreads(const std::u16string& AArchivePath);

  std::u16string FOutputPath;
  unsigned FThreads = 0;
  TextSink& FListing;
  TLibraryUnit* FLibrary = nullptr;
  bool FFolderMade = false;
  TArchiveRunCounts FCounts;
  // Unit file name -> the entry whose unit it holds, for the replaced-unit lines.
  std::map<std::u16string, std::u16string> FUnitsWritten;
};

// Runs archive mode on `AArchivePath` into `AOutputPath` with a fresh run and
// returns its counts; raises as TArchiveRun::Run does.
TArchiveRunCounts RunArchiveMode(const std::u16string& AArchivePath, const std::u16string& AOutputPath,
                                 unsigned AThreads, TextSink& AListing);

}  // namespace quillon
