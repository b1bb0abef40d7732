#pragma once
// Walks one JAR archive and hands every class entry, decompressed into
// memory, to a handler chosen by the owner. Knows nothing of class files.

#include <functional>
#include <memory>
#include <string>

#include "support/errors.h"

namespace quillon {

class TAbZipArchive;
class TAbZipItem;
class TJavaJarFile;
class TMemoryStream;
class TStream;

// The per-entry handler. `AStream` holds exactly the entry's bytes, with its
// position at the end of the data; it is released when the handler returns.
using TJavaJarFileNotifyEvent =
    std::function<void(TJavaJarFile* Sender, TStream& AStream, const std::u16string& AFileName)>;
// Told about each entry that was skipped because reading or handling it failed.
using TJavaJarFileFailureEvent =
    std::function<void(const std::u16string& AEntryName, const Exception& AError)>;

class TJavaJarFile {
 public:
  // Stores the path; opens nothing.
  explicit TJavaJarFile(std::u16string AFileName);
  ~TJavaJarFile();
  TJavaJarFile(const TJavaJarFile&) = delete;
  TJavaJarFile& operator=(const TJavaJarFile&) = delete;

  const std::u16string& FileName() const { return FFileName; }
  const TJavaJarFileNotifyEvent& OnProcessFile() const { return FOnProcessFile; }
  void SetOnProcessFile(TJavaJarFileNotifyEvent AEvent) { FOnProcessFile = std::move(AEvent); }
  const TJavaJarFileFailureEvent& OnEntryFailure() const { return FOnEntryFailure; }
  void SetOnEntryFailure(TJavaJarFileFailureEvent AEvent) { FOnEntryFailure = std::move(AEvent); }

  // Visits every entry in directory order and hands on each one that is not a
  // directory and whose name ends in exactly ".class". Raises when the archive
  // cannot be opened or its directory cannot be read; a failure inside one
  // entry (damaged data, bad name, an error of the handler) skips that entry,
  // goes to OnEntryFailure, and the walk goes on.
  void Process();

 private:
  void ExtractEntry(TAbZipArchive& Sender, const TAbZipItem& Item, TMemoryStream& OutStream);

  std::u16string FFileName;
  std::unique_ptr<TAbZipArchive> FZipFile;  // only while Process runs
  TJavaJarFileNotifyEvent FOnProcessFile;
  TJavaJarFileFailureEvent FOnEntryFailure;
};

}  // namespace quillon
