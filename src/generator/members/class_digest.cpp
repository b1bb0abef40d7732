#include "generator/members/class_digest.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <variant>

#include "classfile/access_flags.h"
#include "classfile/class_file.h"
#include "generator/members/unit_budget.h"
#include "generator/types/pascal_text.h"
#include "generator/types/type_mapping.h"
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

// The pool tag a constant of the field's type holds.
std::optional<std::uint8_t> ConstantTagOf(std::u16string_view field_descriptor) {
  if (field_descriptor == u"Ljava/lang/String;") return CONSTANT_String;
  if (field_descriptor.size() != 1) return std::nullopt;
  switch (field_descriptor[0]) {
    case u'I': case u'S': case u'C': case u'B': case u'Z': return CONSTANT_Integer;
    case u'J': return CONSTANT_Long;
    case u'F': return CONSTANT_Float;
    case u'D': return CONSTANT_Double;
    default: return std::nullopt;
  }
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
  const std::u16string_view internal_name = InternalName(AJavaClass);
  if (IsDescriptorClass(internal_name)) return std::nullopt;
  // A name a unit cannot hold: its file name "<unit>.pas", its JavaSignature
  // literal and its identifiers must each stay within 255 characters.
  const std::size_t longest = std::max(internal_name.size() + 4, SimpleClassName(internal_name).size() + 6);
  if (longest > kMaxPascalName)
    throw Exception(u"No unit for class \"" + EscapeControlChars(std::u16string_view(internal_name).substr(0, 64)) +
                    u"...\": its name is longer than a unit can hold (255 characters for its file name and "
                    u"its identifiers)");
  if (!IsPascalUnitName(DottedClassName(internal_name)))
    throw Exception(u"No unit for class \"" + EscapeControlChars(internal_name) +
                    u"\": its name is no Pascal identifier");
  TClassDigest digest;
  digest.InternalName = internal_name;
  digest.Access = AJavaClass.AccessFlags();
  // What is kept is charged: each text once, each member and row a little.
  // A damaged class that repeats one huge name or descriptor thousands of
  // times pays for that where the unit's text is made, for the members the
  // unit declares.
  TUnitBudget budget;
  // Read leniently: a damaged super or interface entry only costs the class
  // its place in the hierarchy.
  const auto class_name = [&](std::int64_t slot) -> std::u16string {
    if (slot < 1 || slot > static_cast<std::int64_t>(AJavaClass.PoolItems().size())) return {};
    const std::u16string_view* name = AJavaClass.ClassNameText(slot);
    return name != nullptr ? std::u16string(*name) : std::u16string();
  };
  digest.SuperName = class_name(AJavaClass.SuperclassIndex());
  budget.Charge(digest.SuperName.size());
  for (const TJavaFileFieldItem& item : AJavaClass.Fields())
    if (item.Tag == tfInterface) {
      digest.InterfaceNames.push_back(class_name(item.Index));
      budget.Charge(digest.InterfaceNames.back().size() + 1);
    }
  // Each pool text the digest keeps, once, charged once: what the unit
  // repeats of it per member is charged where the unit's text is made, for
  // the members it declares. The texts are found first, then copied into one
  // block, so that the members' views are made once the block stands.
  const auto kept_member = [](const TJavaFileFieldItem& item) {
    return item.Tag != tfInterface && (item.AccessFlag & ACC_SYNTHETIC) == 0;
  };
  // A slot that holds no text names nothing: only the listing shows the
  // attribute, so its damage does not cost the class.
  const auto names_text = [&](std::uint16_t name_index) {
    return name_index != 0 && name_index <= AJavaClass.PoolItems().size() && AJavaClass.Utf8Text(name_index) != nullptr;
  };
  // By slot: whether the text is kept, then its view.
  std::vector<std::optional<std::u16string_view>> kept(AJavaClass.PoolItems().size() + 1);
  std::vector<std::int64_t> slots;  // in the order first used
  const auto keep = [&](std::int64_t slot) {
    // Raises for a slot outside the pool before it is used as an index.
    const std::size_t size = AJavaClass.PoolText(slot).size();
    if (kept[static_cast<std::size_t>(slot)]) return;
    kept[static_cast<std::size_t>(slot)].emplace();
    slots.push_back(slot);
    budget.Charge(size);
    digest.TextChars += size;
  };
  // What the members' rows and names can take at most, so that the vectors
  // holding them never move while the members' spans are made.
  std::size_t kept_members = 0;
  std::size_t most_rows = 0;
  std::size_t most_names = 0;
  for (const TJavaFileFieldItem& item : AJavaClass.Fields()) {
    if (!kept_member(item)) continue;
    ++kept_members;
    keep(item.Index);
    keep(item.DescriptorIndex);
    for (const TJavaFileLocalVariableItem& variable : item.LocalVariables()) keep(variable.NameIndex);
    for (const std::uint16_t name_index : item.ParameterNameIndexes)
      if (names_text(name_index)) keep(name_index);
    most_rows += item.LocalVariables().size();
    most_names += item.ParameterNameIndexes.size();
  }
  digest.Members.reserve(kept_members);
  digest.ParameterRows.reserve(most_rows);
  digest.DeclaredNames.reserve(most_names);
  digest.Texts = std::make_unique_for_overwrite<char16_t[]>(digest.TextChars);
  std::size_t at = 0;
  for (const std::int64_t slot : slots) {
    const std::u16string_view pool_text = AJavaClass.PoolText(slot);
    std::copy(pool_text.begin(), pool_text.end(), digest.Texts.get() + at);
    // An empty text gets no place of its own: it would share its address
    // with the next text, and descriptors are told apart by address.
    kept[slot] = pool_text.empty() ? std::u16string_view() : std::u16string_view(digest.Texts.get() + at, pool_text.size());
    at += pool_text.size();
  }
  const auto text = [&](std::int64_t slot) { return *kept[static_cast<std::size_t>(slot)]; };

  for (const TJavaFileFieldItem& item : AJavaClass.Fields()) {
    if (!kept_member(item)) continue;
    TClassDigest::TMember& member = digest.Members.emplace_back();
    member.Tag = item.Tag;
    member.Access = item.AccessFlag;
    member.Name = text(item.Index);
    member.Descriptor = text(item.DescriptorIndex);
    member.Deprecated = item.IsDeprecated;
    budget.Charge(1);
    const std::size_t first_row = digest.ParameterRows.size();
    for (const TJavaFileLocalVariableItem& variable : item.LocalVariables()) {
      const std::u16string_view variable_name = text(variable.NameIndex);
      if (variable_name == u"this" || variable.Start != 0) continue;
      digest.ParameterRows.push_back({variable_name, variable.Index});
      budget.Charge(1);
    }
    member.Parameters = std::span(digest.ParameterRows).subspan(first_row);
    const std::size_t first_name = digest.DeclaredNames.size();
    for (const std::uint16_t name_index : item.ParameterNameIndexes) {
      digest.DeclaredNames.push_back(names_text(name_index) ? text(name_index) : std::u16string_view());
      budget.Charge(1);
    }
    member.DeclaredParameterNames = std::span(digest.DeclaredNames).subspan(first_name);
  }
  for (const TJavaFileFieldItem& item : AJavaClass.Fields()) {
    if (item.Tag != tfField || item.ConstantIndex == 0) continue;
    const std::u16string_view name = AJavaClass.PoolText(item.Index);
    if (!IsPascalIdentifier(name)) continue;
    const std::optional<std::uint8_t> tag = ConstantTagOf(AJavaClass.PoolText(item.DescriptorIndex));
    if (!tag || AJavaClass.PoolItem(item.ConstantIndex).Tag != *tag) continue;
    TClassDigest::TConstant& constant = digest.Constants.emplace_back();
    constant.Name = name;
    AppendConstantValue(constant.Value, AJavaClass, item.ConstantIndex);
    budget.Charge(constant.Name.size() + constant.Value.size());
  }
  return digest;
}

}  // namespace quillon
