#include "generator/naming/reserved_units.h"

#include <array>

#include "support/text.h"

namespace quillon {

namespace {

// Units of the run-time library a program is likely to use, by their plain
// and by their scoped names.
constexpr std::array<std::u16string_view, 28> kRunTimeUnits = {
    u"System",  u"SysInit",    u"SysUtils", u"Classes",  u"Types",       u"Math",    u"StrUtils",
    u"Variants", u"TypInfo",   u"Rtti",     u"DateUtils", u"IOUtils",    u"SyncObjs", u"Character",
    u"ObjPas",  u"Unix",       u"BaseUnix", u"UnixType", u"CTypes",      u"DynLibs", u"Contnrs",
    u"FGL",     u"Strings",    u"Dos",      u"Windows",  u"Messages",    u"Sockets", u"Generics",
};
// Families: every unit whose name starts so.
constexpr std::array<std::u16string_view, 4> kRunTimeScopes = {u"System.", u"Generics.", u"Posix.", u"Winapi."};
constexpr std::u16string_view kBridgeScope = u"Androidapi.";

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

TReservedUnit ReservedUnitKind(std::u16string_view unit) {
  if (StartsWithIgnoringCase(unit, kBridgeScope)) return TReservedUnit::Bridge;
  for (std::u16string_view name : kRunTimeUnits)
    if (SameText(unit, name)) return TReservedUnit::RunTime;
  for (std::u16string_view scope : kRunTimeScopes)
    if (StartsWithIgnoringCase(unit, scope)) return TReservedUnit::RunTime;
  return TReservedUnit::None;
}

}  // namespace quillon
