/*
 * Turns constant-pool tags, entry values and access-flag masks into the text the listing prints.
 * Tag names are looked up by the tag byte, values are formatted by which alternative the variant
 * holds, and flag masks are spelled out bit by bit from a name table chosen by the member's kind.
 */
#include "classfile/class_objects.h"

#include "support/format.h"

namespace quillon {

namespace {
// Indexed directly by the tag byte, so position k holds the name for tag k (0 through 20).
constexpr std::array<std::u16string_view, 21> kPoolTagNames = {
    u"CONSTANT_DUMMY00",   u"CONSTANT_Utf8",      u"CONSTANT_DUMMY02",
    u"CONSTANT_Integer",   u"CONSTANT_Float",     u"CONSTANT_Long",
    u"CONSTANT_Double",    u"CONSTANT_Class",     u"CONSTANT_String",
    u"CONSTANT_Fieldref",  u"CONSTANT_Methodref", u"CONSTANT_InterfaceMethodref",
    u"CONSTANT_NameAndType", u"CONSTANT_DUMMY13", u"CONSTANT_DUMMY14",
    u"CONSTANT_MethodHandle", u"CONSTANT_MethodType", u"CONSTANT_Dynamic",
    u"CONSTANT_InvokeDynamic", u"CONSTANT_Module", u"CONSTANT_Package"};
}  // namespace

std::u16string_view PoolTagName(std::uint8_t tag) {
  // Tag 7 gives "CONSTANT_Class"; tag 21 or higher falls outside the table and gives "UNKNOWN".
  return tag < kPoolTagNames.size() ? kPoolTagNames[tag] : u"UNKNOWN";
}

namespace {
template <typename Text>
void AppendValueTextTo(Text& out, const TValue& value, char16_t separator) {
  // The variant index picks the format: 1 is int32, 2 is int64, 3 is double, and an empty value
  // (index 0) appends nothing.
  switch (value.index()) {
    case 1: AppendDecimal(out, std::get<std::int32_t>(value)); break;
    case 2: AppendDecimal(out, std::get<std::int64_t>(value)); break;
    // Float entries are stored as double by the parser, so they are printed here as well.
    case 3: AppendFloatGeneral(out, std::get<double>(value), separator); break;
    default: break;
  }
}
}  // namespace

void AppendValueText(std::u16string& out, const TValue& value, char16_t separator) {
  AppendValueTextTo(out, value, separator);
}

void AppendValueText(std::string& out, const TValue& value, char16_t separator) {
  AppendValueTextTo(out, value, separator);
}

std::u16string ValueText(const TValue& value, char16_t separator) {
  std::u16string out;
  AppendValueText(out, value, separator);
  return out;
}

// Row order: tfField, tfMethod, tfClass (index = kind - 1).
const std::array<std::array<std::u16string_view, 16>, 3> AccessFlagNames = {{
    {u"public", u"private", u"protected", u"static", u"final", u"INVALID_____", u"volatile",
     u"transient", u"0", u"0", u"0", u"0", u"synthetic", u"0", u"enum", u"0"},
    {u"public", u"private", u"protected", u"static", u"final", u"snychronized", u"bridge",
     u"varargs", u"native", u"0", u"abstract", u"strict", u"synthetic", u"0", u"0", u"0"},
    {u"public", u"", u"0", u"static", u"final", u"super", u"", u"", u"", u"interface",
     u"abstract", u"", u"synthetic", u"annotation", u"enum", u"0"},
}};

std::u16string AccessFlagsToText(std::uint16_t flags, TFieldTag kind) {
  std::u16string text;
  // A nonzero mask sets at least one bit, so at least one "; " is appended. The trim below
  // therefore never shrinks an empty text.
  if (flags == 0 || kind == tfInterface) return text;
  // Rows start at tfField, so tfField (1) uses row 0 and tfClass (3) uses row 2.
  const auto& names = AccessFlagNames[kind - 1];
  for (int bit = 0; bit < 16; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    text.append(names[bit]);
    text.append(u"; ");
  }
  // For example, 0x0009 on a field builds "public; static; ", and dropping the last two characters
  // gives "public; static".
  text.resize(text.size() - 2);
  return text;
}

}  // namespace quillon
