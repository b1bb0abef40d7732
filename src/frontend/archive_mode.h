#pragma once
// Archive mode: a first argument whose extension is exactly ".jar" (or
// ".aar", ".jmod") is walked as an archive, and every class entry in it is
// parsed, listed and written as a unit of its own into the run's output folder.

#include <memory>
#include <string>
#include <unordered_map>

#include "frontend/class_pipeline.h"
#include "frontend/output_folder.h"
#include "support/text.h"

namespace quillon {

class TextSink;
class TUnitMap;
struct TRunPlan;

// True when the path extension of `AInputPath` is exactly ".jar", ".aar" or
// ".jmod" (case-sensitive). Raises EArgumentException ("Ungültige Zeichen im
// Dateinamen") for a path with invalid characters, before any file is touched.
bool IsArchiveInput(const std::u16string& AInputPath);

// The class sink of archive mode: each class becomes a unit file of its own.
// A unit is written ahead by the worker that builds it and renamed into place
// in its turn, so that of two classes of one unit name the later wins; standard
// error tells when a unit replaces that of an earlier entry of the run. Where
// the file system takes two unit names for one file (letter case ignored:
// classes p/a and p/A), the later class is skipped and the earlier unit
// stays; a unit name the file system cannot take (a device's) skips its class.
class TUnitFiles final : public TClassSink {
 public:
  TUnitFiles(TOutputFolder& AFolder, const TUnitMap& AMap) : folder_(AFolder), map_(AMap) {}

  void BeforeFirstClass() override;
  std::unique_ptr<TCommitStep> Convert(const TJavaFileClass& AClass) override;

  // Unit files written, each counted once however often it was replaced.
  std::int64_t UnitsWritten() const { return static_cast<std::int64_t>(written_.size()); }

 private:
  class TUnitCommit;
  void Commit(const std::u16string& AEntryName, const std::u16string& AFileName, const std::string& ABytes,
              std::optional<TPendingSave> APending);
  std::u16string FullUnitPath(const std::u16string& AFileName) const;

  TOutputFolder& folder_;
  const TUnitMap& map_;
  struct TWrittenUnit {
    std::u16string FileName;
    std::u16string Entry;  // whose unit the file holds
  };
  // The units written, by the name the file system knows them by, for the
  // replaced-unit lines and for names it takes for one.
  std::unordered_map<std::u16string, TWrittenUnit, TTextHash, TTextEqual> written_;
};

// Runs archive mode for the plan: checks the output folder (EFCreateError
// before any entry is read), then converts every class entry. Raises what the
// walker raises when the archive cannot be opened or is not a zip archive.
TArchiveRunCounts RunArchiveMode(const TRunPlan& APlan, TextSink& AListing);

}  // namespace quillon
