#pragma once
// A unit file of its own for every class: archive mode (a first argument
// whose extension is exactly ".jar", ".aar" or ".jmod": every class entry
// parsed, listed and written into the run's output folder) and class-file
// mode (the one class, its unit into the current folder).

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "frontend/class_pipeline.h"
#include "frontend/output_folder.h"
#include "generator/unit/unit_writer.h"
#include "support/text.h"

namespace quillon {

class TRunOutput;
class TUnitMap;
struct TRunPlan;

// True when the path extension of `AInputPath` is exactly ".jar", ".aar" or
// ".jmod" (case-sensitive). Raises EArgumentException ("Ungültige Zeichen im
// Dateinamen") for a path with invalid characters, before any file is touched.
bool IsArchiveInput(const std::u16string& AInputPath);

// The class sink of a unit per class: each class becomes a unit file of its
// own. A unit is written ahead by the worker that builds it and renamed into
// place in its turn, so that of two classes of one unit name the later wins;
// a note tells when a unit replaces that of an earlier entry of the run. Where
// the file system takes two unit names for one file (letter case ignored:
// classes p/a and p/A), the later class is skipped and the earlier unit
// stays; a unit name the file system cannot take (a device's) skips its class.
class TUnitFiles final : public TClassSink {
 public:
  // `AMap` null: the bridge's package table. `AOutput` null: no notes.
  TUnitFiles(TOutputFolder& AFolder, const TUnitMap* AMap, TRunOutput* AOutput)
      : folder_(AFolder), map_(AMap), output_(AOutput) {}

  void BeforeFirstClass() override;
  bool WantsClassEntryNames() const override { return true; }
  void ClassEntryNames(const std::vector<std::u16string>& AEntryNames) override;
  std::unique_ptr<TCommitStep> Convert(const TJavaFileClass& AClass) override;

  // Unit files written, each counted once however often it was replaced.
  std::int64_t UnitsWritten() const { return static_cast<std::int64_t>(written_.size()); }
  // Units the written ones use that the run does not write (not the bridge's).
  std::int64_t UnitsNotWritten() const { return static_cast<std::int64_t>(not_written_.size()); }

 private:
  class TUnitCommit;
  void Commit(const std::u16string& AEntryName, const std::u16string& AFileName, const std::string& ABytes,
              std::optional<TPendingSave> APending, const std::vector<std::u16string>& ANotWritten);
  std::u16string FullUnitPath(const std::u16string& AFileName) const;

  TOutputFolder& folder_;
  const TUnitMap* map_;
  TRunOutput* output_;
  struct TWrittenUnit {
    std::u16string FileName;
    std::u16string Entry;  // whose unit the file holds
  };
  // The units written, by the name the file system knows them by, for the
  // replaced-unit notes and for names it takes for one.
  std::unordered_map<std::u16string, TWrittenUnit, TTextHash, TTextEqual> written_;
  // The units of the classes the run converts, known before the first: the
  // entries' names, made into a set of unit names the first time a unit uses
  // one that is not the bridge's (on any thread; most units never do).
  std::vector<std::u16string> entry_names_;
  std::once_flag run_units_made_;
  TFoldedSet run_units_;
  TWrittenUnits in_run_;
  TFoldedSet not_written_;
};

// Runs archive mode for the plan: checks the output folder (EFCreateError
// before any entry is read), then converts every class entry. Raises what the
// walker raises when the archive cannot be opened or is not a zip archive.
TArchiveRunCounts RunArchiveMode(const TRunPlan& APlan, TRunOutput& AOutput);

// Runs class-file mode: the class, listed, and its unit saved in the current
// folder. Raises whatever reading, converting or saving raises.
TArchiveRunCounts RunClassFileMode(const TRunPlan& APlan, TRunOutput& AOutput);

// Writes the unit of AJavaClass into the folder AOutputPath (the current
// folder when empty; made with its parents when missing, at each call),
// replacing a file of the same name; what class-file mode does with its
// class. `AMap` null: the bridge's package table. Raises what BuildUnitText
// raises, EArgumentException for invalid characters in the folder or file
// name, and EFCreateError when the file cannot be created or written; then
// nothing is written. A module-info or package-info class gets no unit:
// false; true when the unit was written.
bool DumpJavaClass(const TJavaFileClass& AJavaClass, const std::u16string& AOutputPath,
                   const TUnitMap* AMap = nullptr);

}  // namespace quillon
