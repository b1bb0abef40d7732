#pragma once
// One-unit mode (`--unit NAME`): every class of the input, listed as usual,
// goes into one unit NAME.pas; `--uses UNIT=ARCHIVE` names units made the same
// way from other archives, whose classes this unit uses instead of declaring
// them again.

#include "frontend/class_pipeline.h"

namespace quillon {

class TextSink;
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

}  // namespace quillon
