#pragma once
// What one class contributes to a unit, built from its digest without
// touching the disk: its names, the units its members refer to, and its
// member and constant lines. The same whichever kind of unit it goes to, for
// a given spelling of classes.

#include <string>
#include <vector>

#include "generator/members/class_digest.h"
#include "generator/members/uses_list.h"

namespace quillon {

class TClassSpelling;

struct TClassPieces {
  std::u16string InternalName;  // as the class file spells it: the JavaSignature
  std::u16string UnitName;      // dotted, reserved words not yet escaped; the file name
  std::u16string SimpleName;    // the base of JFoo, JFooClass, TJFoo
  // True when SimpleName is not the class's simple name (a library unit gave
  // it a prefix or a number to make it unique).
  bool Renamed = false;
  TUsesListOfUnits Uses;  // the bridge units, then the units members refer to
  // The interface the class's instance interface derives from, spelled as
  // the unit writes it ("JWidget", "Androidapi.JNI.JavaTypes.JException");
  // the class-side interface derives from it + "Class". Empty: JObject.
  std::u16string Parent;
  // Member lines of the two interfaces, each ended by CR LF, in the bytes
  // the unit is saved in.
  std::string ClassSideMembers;
  std::string InstanceMembers;
  // The class's constants, named "TJ" + SimpleName + name in the unit unless
  // that name is taken there.
  std::vector<TClassDigest::TConstant> Constants;
};

// The pieces of a digested class. Without a spelling (nullptr) classes are
// named the per-class way; with one (a library unit's), the class's own
// names and the classes its members refer to are spelled by it. Raises
// EOutOfMemory for a class whose lines would pass kMaxUnitChars. Safe to call
// from several threads at once.
class TUnitMap;
// `map` tells which units declare the classes a unit of one class refers
// to (a library unit's spelling knows it).
TClassPieces BuildClassPieces(const TClassDigest& digest, const TClassSpelling* spelling,
                              const TUnitMap* map = nullptr);

}  // namespace quillon
