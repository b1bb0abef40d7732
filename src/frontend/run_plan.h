#pragma once
// What a run will do, decided once from the command line before anything is
// read or written: every option checked, the input and its kind, the units'
// names, where units go, how many threads, whether the listing is shown.

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "frontend/class_filter.h"
#include "frontend/each_mode.h"
#include "frontend/options.h"
#include "support/failure.h"

namespace quillon {

struct TRunPlan {
  std::u16string Input;
  ArchiveKind Kind = ArchiveKind::None;  // None: the input is a class file
  // As given: empty means the current folder. Class-file mode does not read it.
  std::u16string OutputPath;
  std::optional<std::u16string> UnitName;  // one-unit mode
  // Each-archive mode: its archives with their units' names (Input is the
  // first argument).
  bool Each = false;
  std::vector<TEachArchive> EachArchives;
  std::u16string UnitPrefix;
  std::vector<TUsesOption> Uses;
  // Classes keep the names the units of an earlier run gave them.
  bool KeepNames = false;
  TClassFilter Filter;  // which classes of an archive are converted
  TUnitMap Map;         // the units that declare classes from outside
  // Lines for standard error from reading the bridge's units (--bridge):
  // the files passed over, and why.
  std::vector<std::u16string> BridgeNotes;
  // Threads asked for (at least 1), and the worker threads entries are
  // converted on: none unless value texts are written with "." from the
  // start, since the first class with members switches the listing's
  // decimal separator to "." and a listing could otherwise depend on
  // earlier classes.
  unsigned Threads = 1;
  unsigned Workers = 0;
  bool Listing = true;
  // The summary line of an archive run on standard error.
  bool Summary = false;
  // The decimal separator of the listing's value texts at the start: the
  // user's.
  char16_t DecimalSeparator = u'.';

  bool Archive() const { return Kind != ArchiveKind::None; }
};

// What the driver does with a command line.
struct TRunDecision {
  enum class TAction {
    Usage,              // print the usage line
    Help,               // print the help text
    Version,            // print the version line
    RefuseCommandLine,  // `Message` and a hint to --help on standard error; exit status 1
    RefuseOption,       // `Message` alone on standard error; exit status 1
    Fail,               // the error line of `Failure`; exit status 1
    Convert,            // run `Plan`
  };
  TAction Action = TAction::Usage;
  std::u16string Message;
  TFailure Failure;
  bool Listing = true;  // whether the run shows a listing (-q not given)
  TRunPlan Plan;
};

// Decides the run for the arguments (program name excluded). Reads nothing
// but the folders an --each set names and the bridge's units (--bridge);
// writes nothing. A failure of the plan (an input path with invalid
// characters, an --each argument that is no archive or folder, two archives
// of one unit name) is the Fail action; a bridge folder that cannot be
// listed, or that units would be written to, is refused before any of it is
// read.
TRunDecision DecideRun(const std::vector<std::u16string>& AArguments);

}  // namespace quillon
