#pragma once
// What a unit made here declares, read back from its text: each class's
// internal name (from its JavaSignature line) and the base of its Pascal
// names, and the classes it says it declares without members because they
// come from outside its input. A unit that uses another names that unit's
// classes as it wrote them, whatever options made it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

struct TUnitDeclarations {
  std::vector<std::pair<std::u16string, std::u16string>> Classes;  // internal name, base
  std::vector<std::u16string> Outside;                            // internal names
};

// `text` is the unit as saved (Windows-1252, CR LF), decoded. Lines that are
// not the unit writer's are passed over.
TUnitDeclarations ReadUnitDeclarations(std::u16string_view text);

}  // namespace quillon
