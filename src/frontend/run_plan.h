#pragma once
// What a conversion will do, decided once from the options before anything
// is read: the input and its kind, where units go, how many threads, whether
// the listing is shown.

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "frontend/class_filter.h"
#include "frontend/options.h"

namespace quillon {

struct TRunPlan {
  std::u16string Input;
  ArchiveKind Kind = ArchiveKind::None;  // None: the input is a class file
  // As given: empty means the current folder. Class-file mode does not read it.
  std::u16string OutputPath;
  std::optional<std::u16string> UnitName;  // one-unit mode
  // Each-archive mode: its inputs (Input is the first), and its unit names'
  // prefix.
  bool Each = false;
  std::vector<std::u16string> EachInputs;
  std::u16string UnitPrefix;
  std::vector<TUsesOption> Uses;
  TClassFilter Filter;  // which classes of an archive are converted
  TUnitMap Map;         // the units that declare classes from outside
  // Threads asked for (at least 1), and the worker threads entries are
  // converted on: none unless value texts are written with "." from the
  // start, since the first unit with fields switches the process's decimal
  // separator to "." and a listing could otherwise depend on earlier classes.
  unsigned Threads = 1;
  unsigned Workers = 0;
  bool Listing = true;
  // The summary line of an archive run on standard error.
  bool Summary = false;

  bool Archive() const { return Kind != ArchiveKind::None; }
};

// Raises EArgumentException ("Ungültige Zeichen im Dateinamen") when the
// input's path holds invalid characters, before any file is touched.
TRunPlan MakeRunPlan(const TOptions& AOptions);

}  // namespace quillon
