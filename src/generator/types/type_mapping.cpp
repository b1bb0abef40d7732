/*
 * Spells parsed Java types the way the bridge does and finds the unit that declares a referenced
 * class. AppendJavaTypeToPascal writes one "TJavaArray<" per dimension, then the element by kind,
 * then as many ">". With a TClassSpelling the spelling supplies qualifier, base name and unit;
 * without one, "J" plus the simple name and the PackageUnits table decide. The string forms wrap
 * the append forms, and the descriptor forms parse first.
 */
#include "generator/types/type_mapping.h"

#include <cstdint>

#include "generator/types/pascal_text.h"
#include "support/text.h"

namespace quillon {

namespace {

// Only the part just appended is scanned, from start on, so text already in out keeps any "$" it
// had.
void AppendWithDollarAs(std::u16string& out, std::u16string_view text, char16_t dollar) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i] == u'$') out[i] = dollar;
}

}  // namespace

void AppendSimpleClassName(std::u16string& out, std::u16string_view internal_name) {
  // Without a "/" the whole name is used: "java/util/Map$Entry" gives "Map_Entry", "Foo$Bar" gives
  // "Foo_Bar".
  const std::size_t slash = internal_name.rfind(u'/');
  AppendWithDollarAs(out, slash == std::u16string_view::npos ? internal_name : internal_name.substr(slash + 1),
                     u'_');
}

void AppendJavaTypeToPascal(std::u16string& out, const TJavaType& type, const TClassSpelling* spelling) {
  // Dimensions are counted instead of recursing, so a damaged descriptor with
  // thousands of "[" cannot exhaust the stack.
  for (std::uint32_t i = 0; i < type.Dimensions; ++i) out.append(u"TJavaArray<");
  switch (type.Kind) {
    case TJavaType::TKind::Primitive:
      out.append(type.Primitive->Pascal);
      break;
    case TJavaType::TKind::Class:
      if (spelling == nullptr) {
        out.push_back(u'J');
        AppendSimpleClassName(out, type.Text);
        break;
      }
      // A non-empty qualifier means the plain name stands for another class here, so the unit
      // (reserved segments "&"-escaped) and "." come first.
      if (const std::u16string_view unit = spelling->Qualifier(type.Text); !unit.empty()) {
        AppendPascalUnitName(out, unit);
        out.push_back(u'.');
      }
      out.push_back(u'J');
      spelling->AppendBaseName(out, type.Text);
      break;
    case TJavaType::TKind::Void:
      out.append(u"void");
      break;
    case TJavaType::TKind::Malformed: {
      const std::u16string_view text = type.Text;
      const std::size_t slash = text.rfind(u'/');
      // No "/" means the first character is dropped: "Xab" leaves "ab", then its last character
      // goes, giving "Ja".
      std::u16string_view name = slash != std::u16string_view::npos ? text.substr(slash + 1)
                                 : text.empty()                     ? text
                                                                    : text.substr(1);
      // "J" + name, less its last character; nothing is left of "J" alone.
      if (!name.empty()) {
        out.push_back(u'J');
        name.remove_suffix(1);
        AppendWithDollarAs(out, name, u'_');
      }
      break;
    }
  }
  // As many closing brackets as opening ones: an int[][] gives two nested TJavaArray< and ">>".
  out.append(type.Dimensions, u'>');
}

std::u16string JavaTypeToPascal(const TJavaType& type, const TClassSpelling* spelling) {
  std::u16string out;
  AppendJavaTypeToPascal(out, type, spelling);
  return out;
}

std::u16string JavaTypeToPascal(std::u16string_view descriptor, const TClassSpelling* spelling) {
  return JavaTypeToPascal(ParseFieldType(descriptor), spelling);
}

std::u16string JavaReturnType(const TDescriptor& descriptor, const TClassSpelling* spelling) {
  return JavaTypeToPascal(descriptor.Result(), spelling);
}

std::u16string JavaReturnType(std::u16string_view descriptor, const TClassSpelling* spelling) {
  return JavaReturnType(TDescriptor(descriptor), spelling);
}

std::optional<std::u16string_view> JavaTypeToUnit(const TJavaType& type, const TClassSpelling* spelling,
                                                  std::u16string& made) {
  // Only one "[" is looked through: an array of one dimension still gives its element class's
  // unit.
  if (type.Dimensions > 1) return std::nullopt;
  std::u16string_view name;
  if (type.Kind == TJavaType::TKind::Class) {
    name = type.Text;
  } else if (type.Kind == TJavaType::TKind::Malformed && type.Text.starts_with(u'L')) {
    // First and last character dropped, so "Lfoo/Bar;" gives "foo/Bar"; shorter than two
    // characters gives the empty name.
    name = type.Text.size() >= 2 ? type.Text.substr(1, type.Text.size() - 2) : std::u16string_view();
  } else {
    return std::nullopt;
  }
  // A unit that knows its scope knows its map too.
  if (spelling != nullptr && type.Kind == TJavaType::TKind::Class) return spelling->UnitOf(type.Text);
  // The dotted name goes into the caller's made, so every view returned below it stays valid as
  // long as made does.
  made = DottedClassName(name);
  // First matching prefix wins: "java/util/List" becomes "java.util.List", which the "java." row
  // sends to Androidapi.JNI.JavaTypes.
  for (const TPackageUnit& row : PackageUnits)
    if (StartsWith(made, row.Prefix)) return row.Unit;
  return made;
}

std::optional<std::u16string> JavaTypeToUnit(const TJavaType& type, const TClassSpelling* spelling) {
  std::u16string made;
  // The view may point into the local made, so it is copied before made goes out of scope.
  if (const std::optional<std::u16string_view> unit = JavaTypeToUnit(type, spelling, made))
    return std::u16string(*unit);
  return std::nullopt;
}

std::optional<std::u16string> JavaTypeToUnit(std::u16string_view descriptor, const TClassSpelling* spelling) {
  const std::optional<TJavaType> type = ParseUsesType(descriptor);
  // A descriptor ParseUsesType cannot read names no unit.
  if (!type) return std::nullopt;
  return JavaTypeToUnit(*type, spelling);
}

std::u16string SimpleClassName(std::u16string_view internal_name) {
  std::u16string out;
  AppendSimpleClassName(out, internal_name);
  return out;
}

void AppendDottedClassName(std::u16string& out, std::u16string_view internal_name) {
  const std::size_t start = out.size();
  out.append(internal_name);
  // One pass turns "a/b$C" into "a.b_C".
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == u'/') out[i] = u'.';
    else if (out[i] == u'$') out[i] = u'_';
  }
}

std::u16string DottedClassName(std::u16string_view internal_name) {
  std::u16string out;
  AppendDottedClassName(out, internal_name);
  return out;
}

}  // namespace quillon
