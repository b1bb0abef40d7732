#pragma once
// One-unit mode (`--unit NAME`): every class of the input, listed as usual,
// goes into one unit NAME.pas; `--uses UNIT=ARCHIVE` names units made the same
// way from other archives, whose classes this unit uses instead of declaring
// them again. Each-archive mode writes its units with the same pieces.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/class_pipeline.h"
#include "generator/naming/library_names.h"

namespace quillon {

class TLibraryUnit;
class TOutputFolder;
class TRunOutput;
struct TRunPlan;

// The class sink of a library unit: what the unit needs of each class is
// digested on any thread and added to the unit in directory order. A class
// that comes twice (two jars merged, a multi-release copy) is declared as its
// later entry has it; a note says so.
class TLibrarySink final : public TClassSink {
 public:
  // `AUnitFile`: the unit's path, for notes; `AOutput` null: no notes.
  TLibrarySink(TLibraryUnit& AUnit, std::u16string AUnitFile, TRunOutput* AOutput);

  std::unique_ptr<TCommitStep> Convert(const TJavaFileClass& AClass) override;

  TLibraryUnit& Unit() { return unit_; }
  // The entry a class of the unit came from.
  const std::u16string& EntryOf(const std::u16string& AClass) const;
  // Moves the classes of `AOther`'s unit into this one, in order (a later
  // class of a name replacing an earlier one, with a note as for entries).
  void TakeClassesOf(TLibrarySink& AOther);

 private:
  class TAddDigest;
  void Added(std::u16string AInternalName, const std::u16string& AEntry, bool AReplaced);

  TLibraryUnit& unit_;
  std::u16string unit_file_;
  TRunOutput* output_;
  std::map<std::u16string, std::u16string> entries_;  // class -> the entry it came from
};

// Converts the plan's input (a class file or an archive) into the unit
// named by the plan, saved as <name>.pas in the output folder (the current
// folder when none is given; made with its parents when missing). Entries of an
// archive that fail are skipped and reported as in archive mode. Raises,
// before anything is listed, whatever opening an archive of `--uses` raises
// (its message led by the option), and what opening the input raises;
// EFCreateError when the output folder cannot be written or the unit cannot be
// saved.
TArchiveRunCounts RunUnitMode(const TRunPlan& APlan, TRunOutput& AOutput);

// Uses the units `AUses` (unit name, the names it gives its classes) for the
// classes they declare: the unit whose name comes first provides a class two
// of them hold; a note says so.
void UseUnits(TLibraryUnit& AUnit, std::vector<std::pair<std::u16string, std::shared_ptr<const TLibraryNames>>> AUses,
              TRunOutput& AOutput);

// The names the file of the unit `AUnitName` in `AFolder`, written by an
// earlier run, gives its classes (internal name -> base); none without such
// a file, and none with a note for one that is not as Quillon writes it.
TBaseNames EarlierNames(const TOutputFolder& AFolder, const std::u16string& AUnitName, TRunOutput& AOutput);

// Writes the unit whose classes `ASink` holds into `AFolder` (checked
// already): a note for every class declared without members for its size.
// Adds to `ACounts` the unit written and the classes from outside.
void SaveLibraryUnit(const TRunPlan& APlan, TLibrarySink& ASink, const std::u16string& AFileName,
                     TOutputFolder& AFolder, TRunOutput& AOutput, TArchiveRunCounts& ACounts);

}  // namespace quillon
