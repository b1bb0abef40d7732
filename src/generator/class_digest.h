#pragma once
// What the generator takes from a parsed class, read once: its name, its
// members with their descriptors and parameter names, and its constants with
// their values already spelled. The rest of the generator works from this and
// never from the class model, so a library unit can keep thousands of digests
// without the classes they came from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "classfile/class_objects.h"

namespace quillon {

class TJavaFileClass;

struct TClassDigest {
  struct TParameter {
    std::u16string Name;
    std::u16string Descriptor;
  };
  struct TMember {
    TFieldTag Tag = tfField;
    std::uint16_t Access = 0;
    std::u16string Name;
    std::u16string Descriptor;
    bool Deprecated = false;
    // Local-variable entries that start at offset 0, "this" left out, in
    // table order: the method's parameters under their source names.
    std::vector<TParameter> Parameters;
  };
  struct TConstant {
    std::u16string Name;   // an identifier
    std::u16string Value;  // as the unit writes it
  };
  std::u16string InternalName;
  std::uint16_t Access = 0;  // the class's own flags
  // Fields and methods in class-file order; interfaces and synthetic members
  // are left out. Members of every access level are kept: a private one is
  // never written, but its types still enter the uses clause and its name
  // still counts for overload marks.
  std::vector<TMember> Members;
  // Every field with a constant value and an identifier for a name, in
  // class-file order, whatever its access.
  std::vector<TConstant> Constants;
};

// The digest of a class; std::nullopt for a class that gets no unit
// (module-info, package-info). When the class has fields, methods or
// interfaces, the process's decimal separator becomes "." first, for the rest
// of the run, so that constant values (and later listings) are spelled with
// it. Raises:
//   EArgumentOutOfRangeException  a pool or list index of the class numbers no entry
//   EOutOfMemory                  the class would put more than kMaxUnitChars into a unit
//   Exception                     the class's own entry names no class, or its
//                                 unit name would not be made of identifiers
std::optional<TClassDigest> DigestClass(const TJavaFileClass& AJavaClass);

}  // namespace quillon
