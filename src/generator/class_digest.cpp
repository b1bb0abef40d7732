#include "generator/class_digest.h"

#include <variant>

#include "classfile/access_flags.h"
#include "classfile/class_file.h"
#include "generator/pascal_text.h"
#include "generator/type_mapping.h"
#include "generator/unit_budget.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/format.h"

namespace quillon {

namespace {

// The class's own name, read through its class entry; a damaged entry that
// names no Class, or a Class whose name is no text, gives no unit at all
// (not a unit of an empty name).
std::u16string_view InternalName(const TJavaFileClass& cls) {
  const TJavaFilePoolItem& entry = cls.PoolItem(cls.ClassIndex());
  if (entry.Tag != CONSTANT_Class || cls.PoolItem(entry.Index).Tag != CONSTANT_Utf8)
    throw Exception(u"No unit for the class: its own class entry names no class");
  return cls.PoolText(entry.Index);
}

// module-info and package-info describe a module or a package, not a class.
bool IsDescriptorClass(std::u16string_view internal_name) {
  const std::size_t slash = internal_name.rfind(u'/');
  const std::u16string_view simple =
      slash == std::u16string_view::npos ? internal_name : internal_name.substr(slash + 1);
  return simple == u"module-info" || simple == u"package-info";
}

void AppendConstantValue(std::u16string& out, const TJavaFileClass& cls, std::uint16_t slot) {
  const TJavaFilePoolItem& constant = cls.PoolItem(slot);
  if (constant.Tag == CONSTANT_String) {
    AppendPascalStringConstant(out, cls.PoolText(constant.Index));
  } else if (const double* value = std::get_if<double>(&constant.Value)) {
    AppendPascalFloatConstant(out, *value);
  } else {
    AppendValueText(out, constant.Value);
  }
}

}  // namespace

std::optional<TClassDigest> DigestClass(const TJavaFileClass& AJavaClass) {
  // Value texts written from here on, in units and listings, use "."
  // whatever the environment's locale says.
  if (!AJavaClass.Fields().empty()) SetDecimalSeparator(u'.');

  const std::u16string_view internal_name = InternalName(AJavaClass);
  if (IsDescriptorClass(internal_name)) return std::nullopt;
  if (!IsPascalUnitName(DottedClassName(internal_name)))
    throw Exception(u"No unit for class \"" + EscapeControlChars(internal_name) +
                    u"\": its name is no Pascal identifier");
  TClassDigest digest;
  digest.InternalName = internal_name;
  digest.Access = AJavaClass.AccessFlags();
  // What is copied is charged as the unit's text is: a damaged class can
  // repeat one huge name or descriptor thousands of times.
  TUnitBudget budget;
  for (const TJavaFileFieldItem& item : AJavaClass.Fields()) {
    if (item.Tag == tfInterface || (item.AccessFlag & ACC_SYNTHETIC) != 0) continue;
    TClassDigest::TMember& member = digest.Members.emplace_back();
    member.Tag = item.Tag;
    member.Access = item.AccessFlag;
    member.Name = AJavaClass.PoolText(item.Index);
    member.Descriptor = AJavaClass.PoolText(item.DescriptorIndex);
    member.Deprecated = item.IsDeprecated;
    budget.Charge(member.Name.size() + member.Descriptor.size());
    for (const TJavaFileLocalVariableItem& variable : item.LocalVariables()) {
      const std::u16string_view variable_name = AJavaClass.PoolText(variable.NameIndex);
      if (variable_name == u"this" || variable.Start != 0) continue;
      member.Parameters.push_back(
          {std::u16string(variable_name), std::u16string(AJavaClass.PoolText(variable.DescriptorIndex))});
      budget.Charge(variable_name.size() + member.Parameters.back().Descriptor.size());
    }
  }
  for (const TJavaFileFieldItem& item : AJavaClass.Fields()) {
    if (item.Tag != tfField || item.ConstantIndex == 0) continue;
    const std::u16string_view name = AJavaClass.PoolText(item.Index);
    if (!IsPascalIdentifier(name)) continue;
    TClassDigest::TConstant& constant = digest.Constants.emplace_back();
    constant.Name = name;
    AppendConstantValue(constant.Value, AJavaClass, item.ConstantIndex);
    budget.Charge(constant.Name.size() + constant.Value.size());
  }
  return digest;
}

}  // namespace quillon
