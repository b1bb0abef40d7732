#include "generator/class_pieces.h"

#include <algorithm>

#include "classfile/access_flags.h"
#include "generator/descriptor.h"
#include "generator/member_rules.h"
#include "generator/pascal_text.h"
#include "generator/source_line.h"
#include "generator/type_mapping.h"
#include "generator/unit_budget.h"
#include "generator/unit_lines.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::u16string_view kVoid = u"void";

std::u16string_view MemberQualifier(TFieldTag tag, std::u16string_view return_type) {
  switch (tag) {
    case tfField: return u"property";
    case tfInterface: return u"interface";
    default: return return_type == kVoid ? u"procedure" : u"function";
  }
}

// One line per member of the digest, in its order. A member whose name,
// types or units are no Pascal names is left out whole, uses included: the
// bridge could not call it by that name, and its text would break the unit.
void CollectMembers(const TClassDigest& cls, const std::u16string& simple_name, TUsesListOfUnits& uses,
                    std::vector<TSourceLine>& members, const TClassSpelling* spelling) {
  TUnitBudget budget;
  TUsesListOfUnits member_uses;
  for (const TClassDigest::TMember& item : cls.Members) {
    const TDescriptor descriptor(item.Descriptor, (item.Access & ACC_STATIC) != 0 ? 0 : 1);
    std::u16string return_type = JavaReturnType(descriptor, spelling);

    TSourceLine& line = members.emplace_back();
    member_uses.Clear();
    line.SetUsesList(&member_uses);
    line.SetSpelling(spelling);
    const bool constructor = item.Name == u"<init>";
    if (constructor) {
      return_type.clear();
      return_type.push_back(u'J');
      return_type.append(simple_name);
    } else if (const std::optional<TJavaType> type = descriptor.UsesType()) {
      TSourceLine::AddUses(*type, &member_uses, spelling);
    }
    line.SetAccess(item.Access);
    line.SetQualifier(std::u16string(MemberQualifier(item.Tag, return_type)));
    line.SetName(constructor ? std::u16string(u"init") : item.Name);
    if (return_type != kVoid) line.SetReturns(u": " + return_type);

    // The local-variable entries of the digest are the parameters, under
    // their source names. A "$" (javac's this$0 of an inner class
    // constructor) cannot stand in a Pascal identifier; the bridge ignores
    // parameter names, so "_" takes its place, as in class names. A name that
    // is still no identifier (Kotlin's "$i$a$-let") gives way to the one the
    // descriptor rule gives.
    std::u16string param_name;
    std::int64_t position = 0;
    for (const TClassDigest::TParameter& variable : item.Parameters) {
      std::u16string type = JavaTypeToPascal(ParseFieldType(variable.Descriptor), spelling);
      param_name = variable.Name;
      ReplaceAll(param_name, u'$', u'_');
      if (!IsPascalIdentifier(param_name)) {
        param_name.clear();
        TSourceLine::AppendDerivedParamName(param_name, type, position);
      }
      ++position;
      // Charged row by row: a type spelled from thousands of "[" is eleven
      // times as long, and a damaged table can repeat it thousands of times.
      budget.Charge(param_name.size() + type.size());
      line.AddParam(param_name, type);
      TSourceLine::AddUses(variable.Descriptor, &member_uses, spelling);
    }
    line.SetDescriptor(descriptor);
    if (item.Deprecated && item.Tag == tfMethod) line.AddConvention(u"deprecated");
    // What this member's line (and its accessors') will hold, within a
    // small factor.
    budget.Charge(line.Name().size() + line.Returns().size() + line.Descriptor().size() +
                  line.ParamString().size());

    const bool pascal = IsPascalIdentifier(line.Name()) && line.DeclaresOnlyPascalTypes() &&
                        std::all_of(member_uses.begin(), member_uses.end(),
                                    [](const std::u16string& unit) { return IsPascalUnitName(unit); });
    if (!pascal) {
      members.pop_back();
      continue;
    }
    line.SetUsesList(&uses);
    for (const std::u16string& unit : member_uses)
      if (!uses.Contains(unit)) uses.Add(unit);
  }
}

// Every constant as "TJ<simple name><field name> = <value>;".
void AppendConstantLines(std::u16string& out, const TClassDigest& cls, const std::u16string& simple_name) {
  for (const TClassDigest::TConstant& constant : cls.Constants) {
    out.append(u"  TJ");
    out.append(simple_name);
    out.append(constant.Name);
    out.append(u" = ");
    out.append(constant.Value);
    out.push_back(u';');
    EndLine(out);
    // Every line repeats the class name: a long one times many constants.
    if (out.size() > kMaxUnitChars) throw EOutOfMemory(kMsgOutOfMemory);
  }
}

}  // namespace

TClassPieces BuildClassPieces(const TClassDigest& digest, const TClassSpelling* spelling) {
  TClassPieces pieces;
  pieces.InternalName = digest.InternalName;
  pieces.UnitName = DottedClassName(digest.InternalName);
  pieces.SimpleName = SimpleClassName(digest.InternalName);
  if (spelling != nullptr) {
    std::u16string base = spelling->BaseName(digest.InternalName);
    pieces.Renamed = base != pieces.SimpleName;
    pieces.SimpleName = std::move(base);
  }
  pieces.Uses = {u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes"};

  std::vector<TSourceLine> members;
  members.reserve(digest.Members.size() * 2);
  CollectMembers(digest, pieces.SimpleName, pieces.Uses, members, spelling);
  AppendInterfaceMembers(members, pieces.ClassSideMembers, pieces.InstanceMembers);
  AppendConstantLines(pieces.Constants, digest, pieces.SimpleName);
  return pieces;
}

}  // namespace quillon
