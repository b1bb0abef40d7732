#pragma once
// Unit names that generated units may not take: those of the bridge, which
// generated units use, and those of the Pascal run-time library, which every
// program uses. A unit of such a name beside the user's units would shadow
// the real one (or use itself) and break every program built with it.

#include <string_view>

namespace quillon {

enum class TReservedUnit {
  None,
  Bridge,   // AndroidAPI.JNIBridge, the bridge's Androidapi.* units
  RunTime,  // System, SysUtils, Classes, ... and the System.* family
};

// Compared ignoring letter case, as Pascal compares unit names.
TReservedUnit ReservedUnitKind(std::u16string_view unit);

}  // namespace quillon
