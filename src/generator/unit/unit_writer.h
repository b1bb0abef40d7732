#pragma once
// Turns one parsed class into an Object Pascal import unit for the Android JNI
// bridge and saves it as <unit name>.pas.

#include <optional>
#include <string>

#include "generator/unit/unit_assembler.h"  // VersionText, shown in every unit's banner

namespace quillon {

class TJavaFileClass;

// Writes the unit of AJavaClass into the folder AOutputPath (the current
// folder when empty; made with its parents when missing, at each call),
// replacing a file of the same name. Raises on failure and then writes nothing:
//   EArgumentOutOfRangeException  a pool or list index of the class numbers no entry
//   EArgumentException            invalid characters in the folder or file name
//   EFCreateError                 the file cannot be created or written
//   EOutOfMemory                  the unit would pass 16 Mi characters (no real
//                                 class comes near; see kMaxUnitChars)
//   Exception                     the class's own entry names no class, or its
//                                 unit name would not be made of identifiers
// A module-info or package-info class gets no unit: nothing is written and
// the result is false; true when the unit was written.
// When the class has fields, methods or interfaces, the process's decimal
// separator becomes "." for the rest of the run.
class TUnitMap;
// `AMap` (nullptr: the bridge's package table) tells which units declare
// the classes the unit refers to.
bool DumpJavaClass(const TJavaFileClass& AJavaClass, const std::u16string& AOutputPath,
                   const TUnitMap* AMap = nullptr);

// The unit of a class as DumpJavaClass saves it: its name and its text in
// the bytes it is saved in (the ANSI code page), every line ended by CR LF;
// std::nullopt for a class that gets no unit (module-info, package-info).
// Raises as DumpJavaClass does for a damaged class. Touches no file; safe to
// call from several threads at once for different classes (the process's
// decimal separator, set as DumpJavaClass says, is the one shared state).
struct TUnitText {
  std::u16string UnitName;  // also the file name, without ".pas"
  std::string Bytes;
};
std::optional<TUnitText> BuildUnitText(const TJavaFileClass& AJavaClass, const TUnitMap* AMap = nullptr);

}  // namespace quillon
