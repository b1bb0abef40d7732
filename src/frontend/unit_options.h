#pragma once
// The one rule for unit names, whatever gives them (--unit, --uses, --map,
// --each with its prefix), checked before anything is read: a name Object
// Pascal accepts for a unit the user's program can use beside the run-time
// library and the bridge.

#include <string>
#include <string_view>

#include "frontend/options.h"

namespace quillon {

enum class TUnitRole {
  Written,  // a unit the run writes
  Used,     // a unit made by an earlier run, used by the one written (--uses)
  Mapped,   // a unit that declares classes from outside (--map): the bridge's own units are welcome
};

// Why `name` cannot name a unit in that role; empty when it can.
std::u16string UnitNameProblem(std::u16string_view name, TUnitRole role);

// Empty when `--unit`, `--uses`, `--map` and `--unit-prefix` are well formed;
// otherwise the one line that tells why not ("quillon: --unit Lib.pas: ...").
std::u16string CheckUnitOptions(const TOptions& AOptions);

// Why no file of the unit's name (with ".pas") can be made on this system (a
// device's name on Windows); empty when one can.
std::u16string UnitFileNameProblem(std::u16string_view AUnitName);

}  // namespace quillon
