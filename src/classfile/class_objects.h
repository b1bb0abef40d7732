#pragma once
// The in-memory model of one class file. References stay constant-pool slot
// numbers (1-based, as in the file); readers follow them when they need a name.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillon {

// Ordinal = the JVM tag byte, so a tag read from a file is stored as it is.
// Tags without an entry kind of their own here are dummies of size 0.
enum TPoolTag : std::uint8_t {
  CONSTANT_DUMMY00 = 0,
  CONSTANT_Utf8 = 1,
  CONSTANT_DUMMY02 = 2,
  CONSTANT_Integer = 3,
  CONSTANT_Float = 4,
  CONSTANT_Long = 5,
  CONSTANT_Double = 6,
  CONSTANT_Class = 7,
  CONSTANT_String = 8,
  CONSTANT_Fieldref = 9,
  CONSTANT_Methodref = 10,
  CONSTANT_InterfaceMethodref = 11,
  CONSTANT_NameAndType = 12,
  CONSTANT_DUMMY13 = 13,
  CONSTANT_DUMMY14 = 14,
  CONSTANT_MethodHandle = 15,
  CONSTANT_MethodType = 16,
  CONSTANT_Dynamic = 17,
  CONSTANT_InvokeDynamic = 18,
  CONSTANT_Module = 19,
  CONSTANT_Package = 20,
};

// Length of the fixed part of an entry (tag byte included), by tag. For Utf8
// the string bytes follow and are not counted. Tags above 20 read as size 0.
inline constexpr std::array<std::int32_t, 21> PoolTagSizes = {
    0, 3, 0, 5, 5, 9, 9, 3, 3, 5, 5, 5, 5, 0, 0, 4, 3, 5, 5, 3, 3};

inline std::int32_t PoolTagSize(std::uint8_t tag) { return tag < PoolTagSizes.size() ? PoolTagSizes[tag] : 0; }
// The declared name ("CONSTANT_Utf8", ...); "UNKNOWN" for tags above 20.
std::u16string_view PoolTagName(std::uint8_t tag);

enum TFieldTag : std::uint8_t { tfInterface = 0, tfField = 1, tfMethod = 2, tfClass = 3 };

// The four states of a pool entry's value.
using TValue = std::variant<std::monostate, std::int32_t, std::int64_t, double>;

// Decimal integers, doubles in the general format with 15 significant
// digits (`separator` before the fraction), empty text for an empty value.
void AppendValueText(std::u16string& out, const TValue& value, char16_t separator = u'.');
void AppendValueText(std::string& out, const TValue& value, char16_t separator = u'.');
std::u16string ValueText(const TValue& value, char16_t separator = u'.');

struct TJavaFilePoolItem {
  std::int32_t Index = 0;
  std::int32_t NameIndex = 0;
  std::int32_t DescriptorIndex = 0;
  std::uint8_t Tag = CONSTANT_DUMMY00;  // the tag byte as read
  // A Utf8 entry's text, held by the class it belongs to (valid while that
  // class lives and is not parsed again); empty for other entries.
  std::u16string_view Text;
  TValue Value;

  std::int32_t Size() const { return PoolTagSize(Tag); }
};

struct TJavaFileLocalVariableItem {
  std::uint16_t NameIndex = 0;
  std::int32_t DescriptorIndex = 0;
  std::int32_t Start = 0;
  // The variable's slot: a parameter's row is found by the slot its place in
  // the descriptor gives, not by the row's place in the table.
  std::uint16_t Index = 0;
};

// One entry of the interfaces, fields or methods table.
struct TJavaFileFieldItem {
  TFieldTag Tag = tfInterface;
  std::int32_t Index = 0;
  std::uint16_t NameIndex = 0;
  std::uint16_t AccessFlag = 0;
  std::uint16_t DescriptorIndex = 0;
  bool IsDeprecated = false;
  std::uint16_t ConstantIndex = 0;

  const std::vector<TJavaFileLocalVariableItem>& LocalVariables() const { return local_variables_; }
  std::vector<TJavaFileLocalVariableItem>& MutableLocalVariables() { return local_variables_; }
  // A method's "MethodParameters" attribute: the name slot of each
  // parameter in order (0 for one without a name); empty without one. Kept
  // only when the attribute's length fits its count.
  std::vector<std::uint16_t> ParameterNameIndexes;

 private:
  std::vector<TJavaFileLocalVariableItem> local_variables_;
};

// Kept for completeness of the model; the parser never fills their lists.
struct TJavaFileInterfaceItem {
  std::uint16_t Index = 0;
};
struct TJavaFileAttributeItem {
  std::uint16_t Index = 0;
};

// 16 names per kind, row k naming the flag bit 2^k; no row for tfInterface.
extern const std::array<std::array<std::u16string_view, 16>, 3> AccessFlagNames;

// Names of the set bits from 0x0001 up, each followed by "; ", the last "; "
// dropped; empty for 0. An empty name still contributes its separator.
std::u16string AccessFlagsToText(std::uint16_t flags, TFieldTag kind);

}  // namespace quillon
