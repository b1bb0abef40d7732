#pragma once
// The file of a unit that `--uses` names, as an earlier run wrote it into the
// output folder. Anyone may have put anything there: it is opened without
// waiting, read only when it is a regular file of a size a unit can have,
// read as it comes (never held whole), and used only when it is a unit as
// the writer writes it, named as the option names it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "generator/members/unit_budget.h"
#include "generator/unit/unit_reader.h"

namespace quillon {

// The largest file read as a unit: a unit's text stays within
// kMaxLibraryUnitChars, one byte a character in the code page it is saved in.
inline constexpr std::uint64_t kMaxUsedUnitBytes = kMaxLibraryUnitChars;

struct TUsedUnitFile {
  // What the unit declares, when the file is one as the writer writes it.
  std::optional<TUnitDeclarations> Declarations;
  // Why the file is not used ("is not a regular file"), to follow its path;
  // empty when it is used, or when there is no such file.
  std::u16string Problem;
  // The units its uses clause names, when the clause was read whole (also
  // from a file that is not used for a later fault).
  std::optional<std::vector<std::u16string>> Uses;
};

// Reads the file `APath` of the unit `AUnitName`.
TUsedUnitFile ReadUsedUnitFile(const std::u16string& APath, const std::u16string& AUnitName);

}  // namespace quillon
