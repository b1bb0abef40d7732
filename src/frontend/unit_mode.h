#pragma once
// One-unit mode (`--unit NAME`): every class of the input, listed as usual,
// goes into one unit NAME.pas; `--uses UNIT=ARCHIVE` names units made the same
// way from other archives, whose classes this unit uses instead of declaring
// them again.

#include <string>
#include <vector>

#include "frontend/archive_mode.h"
#include "frontend/options.h"

namespace quillon {

class TextSink;

// Converts `AInputPath` (a class file or an archive) into the unit
// `AUnitName`, saved as <AUnitName>.pas in `AOutputPath` (the current folder
// when empty; made with its parents when missing). Entries of an archive that
// fail are skipped and reported as in archive mode. Raises, before anything is
// listed, EArgumentException when AUnitName is no Pascal unit name, and
// whatever opening an input or an archive of `AUses` raises; EFCreateError
// when the output folder cannot be written or the unit cannot be saved.
TArchiveRunCounts RunUnitMode(const std::u16string& AUnitName, const std::vector<TUsesOption>& AUses,
                              const std::u16string& AInputPath, const std::u16string& AOutputPath,
                              unsigned AThreads, TextSink& AListing);

}  // namespace quillon
