#pragma once
// What a unit made here declares, read back from its text: each class's
// internal name (from its JavaSignature line), the base of its Pascal names
// and the routines of its interfaces, and the classes it says it declares
// without members because they come from outside its input. A unit that uses
// another names that unit's classes as it wrote them, whatever options made
// it, and does not hide their routines with its own.

#include <string>
#include <string_view>
#include <vector>

#include "generator/naming/library_names.h"

namespace quillon {

struct TUnitDeclarations {
  // A class's routines are those of its two interfaces (the class side is
  // the interface before its instance interface, named after it), then
  // those of its parent where the unit declares that too, else JObject's.
  std::vector<TDeclaredClass> Classes;
  std::vector<std::u16string> Outside;  // internal names
};

// `text` is the unit as saved (Windows-1252, CR LF), decoded. Lines that are
// not the unit writer's are passed over.
TUnitDeclarations ReadUnitDeclarations(std::u16string_view text);

}  // namespace quillon
