#pragma once
// Random (version 4) GUIDs for the interfaces of a generated unit.

#include <string>

namespace quillon {

// Appends a new GUID in registry form: {XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX},
// upper-case hexadecimal, Y one of 8, 9, A, B.
void AppendNewGuid(std::u16string& out);
std::u16string NewGuidText();

}  // namespace quillon
