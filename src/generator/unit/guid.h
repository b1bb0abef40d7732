#pragma once
// GUIDs for the interfaces of a generated unit: random (version 4) for
// per-class units, name-based (version 5, SHA-1) for library units, whose
// text must be the same for the same input.

#include <string>
#include <string_view>

namespace quillon {

// Appends a new GUID in registry form: {XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX},
// upper-case hexadecimal, Y one of 8, 9, A, B.
void AppendNewGuid(std::u16string& out);
std::u16string NewGuidText();

// Appends the version-5 GUID of `name` (its UTF-8 bytes) in Quillon's own
// namespace, in the registry form above (Y one of 8, 9, A, B; 5 for 4).
void AppendNameGuid(std::u16string& out, std::u16string_view name);
std::u16string NameGuidText(std::u16string_view name);

}  // namespace quillon
