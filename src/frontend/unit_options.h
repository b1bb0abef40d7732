#pragma once
// The checks of one-unit mode's options, made before anything is read: the
// unit name must be a name Object Pascal accepts for a unit the user's
// program can use, and the used units must be others.

#include <string>
#include <string_view>

#include "frontend/options.h"

namespace quillon {

// Empty when `--unit` and `--uses` are well formed; otherwise the one line
// that tells why not ("quillon: --unit Lib.pas: ...").
std::u16string CheckUnitOptions(const TOptions& AOptions);

// Why no file of the unit's name (with ".pas") can be made on this system (a
// device's name on Windows); empty when one can.
std::u16string UnitFileNameProblem(std::u16string_view AUnitName);

}  // namespace quillon
