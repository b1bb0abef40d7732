#pragma once
// Each-archive mode (`--each ARCHIVE... OUTPUTPATH`): a set of archives (a
// folder among them standing for the archives in it) becomes one unit per
// archive, written in dependency order, each using the units of the archives
// its classes refer to, under the names those units gave them. Archives that
// depend on each other in a cycle share one unit.

#include <string>
#include <string_view>
#include <vector>

#include "frontend/class_pipeline.h"
#include "generator/naming/unit_map.h"

namespace quillon {

class TRunOutput;
struct TRunPlan;

// The unit name an archive gets: its file name without the extension and
// without a trailing version (from the first "-" or "_" that a digit
// follows: okhttp-4.12.0.jar and okhttp.jar give the same name), every run
// of characters an identifier cannot hold as one "_", behind `APrefix`.
std::u16string EachUnitName(std::u16string_view AArchivePath, std::u16string_view APrefix);

// An archive of the set and the name of its unit.
struct TEachArchive {
  std::u16string Path;
  std::u16string Unit;
  // Why an archive found in a folder cannot be read ("<kind>: <message>"):
  // reported in its turn, as an archive that fails to open is.
  std::u16string Refused;
};

// The archives the arguments name (an archive as it is, a folder as the
// archives directly in it, folders in it passed over, in ordinal order of
// their names) with their unit names. When the set cannot be converted
// (an argument that is neither an archive nor a folder, an archive that
// gives no good unit name, two that give one, a --map unit the run would
// write), `AProblem` gets the one line that says why.
std::vector<TEachArchive> EachArchives(const std::vector<std::u16string>& AArguments, std::u16string_view APrefix,
                                       const std::vector<TUnitMapEntry>& AMaps, std::u16string& AProblem);

// Runs the plan's archives. Raises EFCreateError as archive mode does, and
// what reading an archive raises. Entries that fail are skipped and reported
// as in archive mode.
TArchiveRunCounts RunEachMode(const TRunPlan& APlan, TRunOutput& AOutput);

}  // namespace quillon
