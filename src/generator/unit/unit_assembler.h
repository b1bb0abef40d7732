#pragma once
// The text of a unit around the pieces of its classes: the banner, the unit
// and uses clauses, the type section with each class's interfaces and
// binding class, the constant section and the closing lines. A per-class unit
// is a unit of one class laid out the per-class way.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "generator/members/class_pieces.h"

namespace quillon {

enum class TUnitLayout {
  // The unit of one class, named after it: forward declaration of the
  // instance interface only, and its own name left out of the uses clause
  // (a class that refers to itself).
  PerClass,
  // One unit for many classes: forward declarations of both interfaces of
  // every class, so that classes may refer to each other in any order, and
  // the Java name of a renamed class in a comment above it.
  Library,
};

enum class TGuidPolicy {
  Random,     // version 4, new on every call
  NameBased,  // version 5, from the unit name and the class's internal name:
              // the same input gives the same unit
};

// The unit `unit_name` declaring `pieces` in their order, every line ended
// by CR LF, in the bytes it is saved in (the ANSI code page). The uses
// clause holds the units the pieces name, in their order, each once.
// `outside` lists, in a comment block after the unit line, classes the unit
// declares without members because they come from outside its input;
// `note` lines, before that, say what else the reader should know.
std::string AssembleUnit(std::u16string_view unit_name, std::span<const TClassPieces> pieces,
                         TUnitLayout layout, TGuidPolicy guids, std::span<const std::u16string> outside = {},
                         std::span<const std::u16string> note = {});

// The same text handed to `sink` part by part, in order, so that a unit of
// tens of megabytes is never held whole.
using TUnitTextSink = std::function<void(std::string_view)>;
void AssembleUnit(const TUnitTextSink& sink, std::u16string_view unit_name, std::span<const TClassPieces> pieces,
                  TUnitLayout layout, TGuidPolicy guids, std::span<const std::u16string> outside = {},
                  std::span<const std::u16string> note = {});

// The version shown in the banner line of every unit: the first and the fifth
// hexadecimal digit of major * 65536 + minor (all bits set when the version
// cannot be read). It reads as major.minor for single-digit numbers only:
// 1.4 gives "1.4", 1.12 "1.C", 10.2 "A.2", 0.5 "5.".
std::u16string ComputeVersionText(std::uint32_t major, std::uint32_t minor, bool readable = true);

// Computes VersionText from the build's version; called once at start-up.
void InitVersionText();
// The text of the build's version (computed once, on first use).
const std::u16string& VersionText();

}  // namespace quillon
