#include "generator/unit/unit_writer.h"

#include "generator/members/class_digest.h"
#include "generator/members/class_pieces.h"
#include "generator/naming/reserved_units.h"
#include "generator/types/type_mapping.h"
#include "support/errors.h"
#include "support/escape.h"

namespace quillon {

std::optional<TUnitText> BuildUnitText(const TJavaFileClass& AJavaClass, const TUnitMap* AMap,
                                       const TWrittenUnits* AWritten, std::vector<std::u16string>* ANotWritten) {
  const std::optional<TClassDigest> digest = DigestClass(AJavaClass);
  if (!digest) return std::nullopt;
  // A unit beside the user's that shadows one of the bridge or the run-time
  // library would break every program built with them.
  const std::u16string unit_name = DottedClassName(digest->InternalName);
  switch (ReservedUnitKind(unit_name)) {
    case TReservedUnit::RunTime:
      throw Exception(u"No unit for class \"" + EscapeControlChars(digest->InternalName) + u"\": " + unit_name +
                      u" is the name of a unit of the Pascal run-time library");
    case TReservedUnit::Bridge:
      throw Exception(u"No unit for class \"" + EscapeControlChars(digest->InternalName) + u"\": " + unit_name +
                      u" is the name of a unit of the Android JNI bridge");
    case TReservedUnit::None:
      break;
  }
  TClassPieces pieces = BuildClassPieces(*digest, nullptr, AMap);
  std::vector<std::u16string> note;
  if (AWritten != nullptr) {
    // The units of classes outside the input: a program that uses this unit
    // needs them too, and this run did not make them.
    for (const std::u16string& used : pieces.Uses) {
      if (ReservedUnitKind(used) != TReservedUnit::None || SameText(used, pieces.UnitName) || (*AWritten)(used))
        continue;
      if (note.empty())
        note.push_back(u"Uses units this run did not write (convert their classes too, or all of them with --unit):");
      note.push_back(u"  " + used);
      if (ANotWritten != nullptr) ANotWritten->push_back(used);
    }
  }
  TUnitText unit;
  unit.Bytes = AssembleUnit(pieces.UnitName, {&pieces, 1}, TUnitLayout::PerClass, TGuidPolicy::Random, {}, note);
  unit.UnitName = std::move(pieces.UnitName);
  return unit;
}

}  // namespace quillon
