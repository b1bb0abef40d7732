#pragma once
// The classes the bridge's one java unit (Androidapi.JNI.JavaTypes) declares,
// "J" + simple name each: the public classes of the java.* packages Android
// has. Two of them with one name in any letter case (java.util.Date and
// java.sql.Date) leave that name standing for neither: a unit cannot tell the
// bridge which one it means.

#include <optional>
#include <string_view>

namespace quillon {

enum class TJavaUnitName {
  Unknown,    // no class of the table has the name
  Declared,   // exactly one: the class given
  Ambiguous,  // two or more
};

// What the java unit's "J" + `base` (a simple name, "$" as "_"; also the
// "J" + simple + "Class" of a class-side interface) stands for. `internal`
// receives the class of a Declared name.
TJavaUnitName JavaUnitName(std::u16string_view base, std::u16string_view* internal = nullptr);

}  // namespace quillon
