#pragma once
// Turns one parsed class into the text of its Object Pascal import unit for
// the Android JNI bridge. Where the text is saved is the caller's business.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/unit/unit_assembler.h"  // VersionText, shown in every unit's banner

namespace quillon {

class TJavaFileClass;
class TUnitMap;

// The unit of a class: its name and its text in the bytes it is saved in
// (the ANSI code page), every line ended by CR LF; std::nullopt for a class
// that gets no unit (module-info, package-info). Touches no file; safe to
// call from several threads at once for different classes. `AMap` (nullptr:
// the bridge's package table) tells which units declare the classes the unit
// refers to. Raises:
//   EArgumentOutOfRangeException  a pool or list index of the class numbers no entry
//   EOutOfMemory                  the unit would pass 16 Mi characters (no real
//                                 class comes near; see kMaxUnitChars)
//   Exception                     the class's own entry names no class, or its
//                                 unit name would not be made of identifiers or
//                                 is one the run-time library or the bridge has
struct TUnitText {
  std::u16string UnitName;  // also the file name, without ".pas"
  std::string Bytes;
};
// `AWritten`, when given, tells which units of classes the run writes: a unit
// that uses others (not the bridge's) the run does not write names them in a
// comment under its unit line, and they are added to `ANotWritten`.
using TWrittenUnits = std::function<bool(std::u16string_view unit_name)>;
std::optional<TUnitText> BuildUnitText(const TJavaFileClass& AJavaClass, const TUnitMap* AMap = nullptr,
                                       const TWrittenUnits* AWritten = nullptr,
                                       std::vector<std::u16string>* ANotWritten = nullptr);

}  // namespace quillon
