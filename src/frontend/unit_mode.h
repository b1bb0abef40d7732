#pragma once
// One-unit mode (`--unit NAME`): every class of the input, listed as usual,
// goes into one unit NAME.pas; `--uses UNIT=ARCHIVE` names units made the same
// way from other archives, whose classes this unit uses instead of declaring
// them again.

#include <string>
#include <utility>
#include <vector>

#include "frontend/class_pipeline.h"
#include "generator/naming/library_names.h"

namespace quillon {

class TextSink;
class TOutputFolder;
struct TRunPlan;

// Converts the plan's input (a class file or an archive) into the unit
// named by the plan, saved as <name>.pas in the output folder (the current
// folder when none is given; made with its parents when missing). Entries of an
// archive that fail are skipped and reported as in archive mode. The unit
// names have been checked with the options (frontend/unit_options.h). Raises,
// before anything is listed, whatever opening an archive of `--uses` raises
// (its message led by the option), and what opening the input raises;
// EFCreateError when the output folder cannot be written or the unit cannot be
// saved.
TArchiveRunCounts RunUnitMode(const TRunPlan& APlan, TextSink& AListing);

// Writes the unit `AUnitName` declaring every class of `AInputs` (archives or
// class files, listed in turn into `AListing`), using the units `AUses` for
// the classes they declare (the unit whose name comes first provides a class
// two of them hold; standard error says so), with `ANote` as a comment under
// its unit line, into `AFolder` (checked already). The plan gives the map,
// the class filter and the threads.
TArchiveRunCounts WriteLibraryUnit(const TRunPlan& APlan, const std::u16string& AUnitName,
                                   const std::vector<std::u16string>& AInputs,
                                   std::vector<std::pair<std::u16string, TLibraryNames>> AUses,
                                   std::vector<std::u16string> ANote, TOutputFolder& AFolder, TextSink& AListing);

// The names the unit file declares for the classes `AOwnClasses` (as a unit
// that uses it must name them); none when there is no such file.
TLibraryNames NamesInUnitFile(const std::u16string& AUnitFile, const std::vector<std::u16string>& AOwnClasses);

}  // namespace quillon
