#pragma once
// Walks one archive (a JAR, an Android library, a JDK module file) and hands
// every class entry to a handler chosen by the owner: decompressed into
// memory (Process), or as its stored bytes for a caller that inflates them
// elsewhere (Walk). Knows nothing of class files.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/entry_inflate.h"
#include "support/errors.h"

namespace quillon {

class TAbZipArchive;
class TJavaJarFile;
class TStream;

// The per-entry handler. `AStream` holds exactly the entry's bytes, with its
// position at the end of the data; it is released when the handler returns.
using TJavaJarFileNotifyEvent =
    std::function<void(TJavaJarFile* Sender, TStream& AStream, const std::u16string& AFileName)>;
// Told about each entry that was skipped because reading or handling it failed.
using TJavaJarFileFailureEvent =
    std::function<void(const std::u16string& AEntryName, const Exception& AError)>;

// For Walk: an entry's stored bytes, or the failure that skipped an entry,
// each with the entry's position in the walk. Positions grow in directory
// order (entries of a nested jar standing at the nested jar's place), so a
// caller that inflates entries elsewhere can put results and failures back
// into that order.
using TJavaJarFileRawEntryEvent =
    std::function<void(std::uint64_t APosition, const std::u16string& AEntryName, TAbRawEntry AEntry)>;
using TJavaJarFileEntryFailureEvent =
    std::function<void(std::uint64_t APosition, const std::u16string& AEntryName, const Exception& AError)>;

class TJavaJarFile {
 public:
  // Stores the path and the kind of archive; opens nothing.
  explicit TJavaJarFile(std::u16string AFileName, ArchiveKind AKind = ArchiveKind::Jar);
  ~TJavaJarFile();
  TJavaJarFile(const TJavaJarFile&) = delete;
  TJavaJarFile& operator=(const TJavaJarFile&) = delete;

  const std::u16string& FileName() const { return FFileName; }
  ArchiveKind Kind() const { return FKind; }
  const TJavaJarFileNotifyEvent& OnProcessFile() const { return FOnProcessFile; }
  void SetOnProcessFile(TJavaJarFileNotifyEvent AEvent) { FOnProcessFile = std::move(AEvent); }
  const TJavaJarFileFailureEvent& OnEntryFailure() const { return FOnEntryFailure; }
  void SetOnEntryFailure(TJavaJarFileFailureEvent AEvent) { FOnEntryFailure = std::move(AEvent); }

  // Visits every entry in directory order and hands on each one that is not a
  // directory and whose name ends in exactly ".class": in a ".jmod", only
  // those under "classes/"; in a ".aar", also those of "classes.jar" and of
  // every "libs/<name>.jar", read from memory where the nested jar stands and
  // named "<nested jar>!/<entry>". Raises when the archive cannot be opened
  // or its directory cannot be read; a failure inside one entry (damaged
  // data, bad name, a damaged nested jar, an error of the handler) skips that
  // entry, goes to OnEntryFailure, and the walk goes on. Without a handler
  // nothing is decompressed.
  void Process();

  // The same walk, handing each class entry's stored bytes, read with every
  // check that needs the archive, to `AOnEntry` on this thread; the caller
  // inflates them (InflateRawEntry, from any thread) and reports what fails
  // there. Failures of the walk itself go to `AOnFailure`. Errors raised by
  // `AOnEntry` leave Walk.
  void Walk(const TJavaJarFileRawEntryEvent& AOnEntry, const TJavaJarFileEntryFailureEvent& AOnFailure);

  // The names of the class entries a walk hands on, in its order, without
  // reading them (the nested jars of an Android library are read for their
  // names). Raises as Walk does when the archive cannot be opened; names that
  // fail are left out. A walk after it reads the archive loaded here.
  std::vector<std::u16string> ClassEntryNames();

  // Runs `AWork` for one entry and hands any error it raises to `AOnFailure`
  // instead, as the kind and message users see (support/failure.h).
  // True when `AWork` completed.
  static bool GuardEntry(const std::function<void()>& AWork,
                         const std::function<void(const Exception&)>& AOnFailure);

 private:
  // With `AOnName`, class entries are named to it instead of read.
  void WalkArchive(TAbZipArchive& AArchive, const std::u16string& APrefix, ArchiveKind AKind,
                   std::uint64_t& APosition, bool ARead, const TJavaJarFileRawEntryEvent& AOnEntry,
                   const TJavaJarFileEntryFailureEvent& AOnFailure,
                   const std::function<void(const std::u16string&)>* AOnName = nullptr);
  void LoadArchive();
  void WalkAll(bool ARead, const TJavaJarFileRawEntryEvent& AOnEntry,
               const TJavaJarFileEntryFailureEvent& AOnFailure);

  std::u16string FFileName;
  ArchiveKind FKind;
  std::unique_ptr<TAbZipArchive> FZipFile;  // only while a walk runs
  TJavaJarFileNotifyEvent FOnProcessFile;
  TJavaJarFileFailureEvent FOnEntryFailure;
};

}  // namespace quillon
