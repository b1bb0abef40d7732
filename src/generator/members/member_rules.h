#pragma once
// Which of a class's members each of its two interfaces declares, and how:
// the accessors of public fields, the side each member goes to, the clashes
// Pascal's case-insensitive names make, overload marks, and the order of the
// lines.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/members/source_line.h"

namespace quillon {

// True for a name the bridge reads as the accessor of a field: "_Get" or
// "_Set", in any letter case, and at least one character more (the field's
// name). A method of such a name binds no method.
bool IsFieldAccessorName(std::u16string_view name);

// The lines of the class-side interface and of the instance interface, each
// line ended by CR LF, in the bytes the unit is saved in. `members` holds a line for every field and method of
// the class, in class-file order, of every access level: a private member is
// never written, but its name still counts for overload marks. The lines get
// accessors added, and are marked and escaped as they are written.
// `hides` tells, for a side (true: the class side), a routine name and its
// parameters (the parameter part of the Java descriptor, "(...)"), whether
// the routine must be marked overload so as not to hide a routine of an
// ancestor's interface (TClassSpelling::Hides).
void AppendInterfaceMembers(
    std::vector<TSourceLine>& members, std::string& class_side, std::string& instance,
    const std::function<bool(bool, std::u16string_view, std::u16string_view)>& hides);

}  // namespace quillon
