#pragma once
// JVM descriptors, read once into the types they name. A field descriptor is
// one type: a "[" per array dimension, then a primitive letter or "L",
// internal name, ";". A method descriptor is "(", the parameter types, ")",
// and the result type or "V". The model holds views into the descriptor's
// text, which must outlive it.
//
// Descriptors come from class files, which may be damaged. Every text reads
// as something and no reading raises. For a well-formed descriptor the
// readings below (Parameters, Result, UsesType, AsFieldType, ForEachClass)
// agree; on damaged text each keeps the reading of the place that uses it,
// and they differ.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "support/function_ref.h"

namespace quillon {

// The JVM's primitive types: the descriptor letter, the Pascal type the
// bridge spells it with, and the local-variable slots a value of it takes.
struct TPrimitiveType {
  char16_t Letter;
  std::u16string_view Pascal;
  std::uint8_t Slots;
};

inline constexpr std::array<TPrimitiveType, 8> PrimitiveTypes = {{
    {u'B', u"Byte", 1},
    {u'C', u"Char", 1},
    {u'D', u"Double", 2},
    {u'F', u"Single", 1},
    {u'I', u"Integer", 1},
    {u'J', u"Int64", 2},  // long, never a class
    {u'S', u"SmallInt", 1},
    {u'Z', u"boolean", 1},
}};

namespace descriptor_detail {
// PrimitiveTypes by letter, for the letters "A" to "Z".
inline constexpr std::array<const TPrimitiveType*, 26> kPrimitiveByLetter = [] {
  std::array<const TPrimitiveType*, 26> rows{};
  for (const TPrimitiveType& row : PrimitiveTypes) rows[row.Letter - u'A'] = &row;
  return rows;
}();
}  // namespace descriptor_detail

// The row of a primitive letter (exact case); nullptr for any other character.
inline const TPrimitiveType* FindPrimitiveType(char16_t letter) {
  return letter >= u'A' && letter <= u'Z' ? descriptor_detail::kPrimitiveByLetter[letter - u'A'] : nullptr;
}

// One type named by a descriptor.
struct TJavaType {
  enum class TKind : std::uint8_t {
    Primitive,  // Dimensions "["s, then the letter of *Primitive
    Class,      // Dimensions "["s, then "L", Text (the internal name), ";"
    Void,       // the result of a descriptor that ends in "V"
    Malformed,  // Dimensions "["s, then Text, which is neither of the above
  };
  TKind Kind = TKind::Malformed;
  std::uint32_t Dimensions = 0;
  const TPrimitiveType* Primitive = nullptr;  // Kind Primitive only
  std::u16string_view Text;                   // Class: the internal name; Malformed: the raw rest

  // Local-variable slots a value of the type takes: two for long and double,
  // one for anything else (arrays and malformed types included).
  std::uint32_t Slots() const { return Dimensions == 0 && Primitive != nullptr ? Primitive->Slots : 1; }
};

// The whole text read as one field type, the way a local variable's type is
// read. After the "["s only the first character decides: a primitive letter
// ignores what follows ("II" is int); "L" with ";" as the last character is a
// class, whatever lies between; anything else is Malformed, its text kept
// (the empty text too: "[" is an array of nothing).
inline TJavaType ParseFieldType(std::u16string_view text) {
  TJavaType type;
  std::size_t dimensions = 0;
  while (dimensions < text.size() && text[dimensions] == u'[') ++dimensions;
  type.Dimensions = static_cast<std::uint32_t>(dimensions);
  const std::u16string_view element = text.substr(dimensions);
  if (!element.empty()) type.Primitive = FindPrimitiveType(element[0]);
  if (type.Primitive != nullptr) {
    type.Kind = TJavaType::TKind::Primitive;
  } else if (element.size() >= 2 && element.front() == u'L' && element.back() == u';') {
    type.Kind = TJavaType::TKind::Class;
    type.Text = element.substr(1, element.size() - 2);
  } else {
    type.Text = element;
  }
  return type;
}

// The type whose class the uses clause takes from a member's or a local
// variable's descriptor. A text that opens with "(" gives the type after its
// first ")" (none without one), read as ParseFieldType reads it; any other
// text is read whole. So the uses reading differs from
// TDescriptor::Result for damaged text: it reads "V" as a type, and a ")"
// matters only at the start.
std::optional<TJavaType> ParseUsesType(std::u16string_view text);

// One parameter of a method descriptor.
struct TDescriptorParameter {
  TJavaType Type;
  // The place in the parameter list, counting characters that start no type
  // as places too (a damaged "(XI)V" has its int at position 1).
  std::uint32_t Position = 0;
  // The JVM local-variable slot of the parameter: the local-variable table
  // of the method names it by this slot.
  std::uint32_t Slot = 0;
};

class TDescriptor {
 public:
  // `first_slot` is the slot of the first parameter: 0 for a static method,
  // 1 for an instance method, whose slot 0 holds "this".
  explicit TDescriptor(std::u16string_view text, std::uint32_t first_slot = 0);

  std::u16string_view Text() const { return text_; }

  // The types between the first "(" and the next ")"; none when either is
  // missing, so a field has none. In that list a primitive letter is one
  // type; "L" runs to the next ";" (to the end of the list without one); a
  // run of "[" takes one more character, or a class as "L" does; any other
  // character is skipped.
  std::span<const TDescriptorParameter> Parameters() const {
    return count_ <= kInline ? std::span<const TDescriptorParameter>(inline_.Items, count_)
                             : std::span<const TDescriptorParameter>(spilled_);
  }

  // The result of a method, or the type of a field: Void for any text that
  // ends in "V"; otherwise the text after the first ")" (all of it without
  // one) read by ParseFieldType.
  const TJavaType& Result() const { return result_; }

  // ParseUsesType of the text.
  std::optional<TJavaType> UsesType() const;

  // The whole text read as a field type (ParseFieldType): how the type of a
  // local variable is read from its descriptor.
  TJavaType AsFieldType() const { return ParseFieldType(text_); }

  // The internal name of every class the descriptor's parameters and result
  // name, in that order, array elements included: the classes a member line
  // spelled from the descriptor refers to.
  void ForEachClass(TFunctionRef<void(std::u16string_view)> visit) const;
  // The same for a text not read yet, without holding its parameters: a
  // damaged class can give every member a descriptor of tens of thousands.
  static void ForEachClassIn(std::u16string_view text, TFunctionRef<void(std::u16string_view)> visit);

  // True unless the text is a well-formed method descriptor ("(" at the
  // start, every character of the parameter list part of a type, then "V" or
  // exactly one type) or a well-formed field descriptor (exactly one type, no
  // "(" or ")"); a class name with a ";" inside is no type.
  bool Damaged() const;

 private:
  // Reads the parameter list that starts at `from` up to the next ")" and
  // returns where that ")" is; without one, npos and no parameters.
  // list_whole_ becomes false when a character of the list is part of no type.
  std::size_t ReadParameters(std::size_t from, std::uint32_t first_slot);
  void AddParameter(const TDescriptorParameter& parameter);
  // The walk over the list ReadParameters makes, handing each parameter to
  // `take`; npos without a ")", after handing on what came before it.
  template <class F>
  static std::size_t ScanParameters(std::u16string_view text, std::size_t from, std::uint32_t first_slot,
                                    bool& list_whole, F&& take);
  // What the constructor finds, with the parameters only counted over.
  TDescriptor(std::u16string_view text, std::uint32_t first_slot, bool keep_parameters);

  std::u16string_view text_;
  // Parameters are held in place up to kInline: a descriptor is read for
  // every member of every class, and most have few parameters.
  static constexpr std::size_t kInline = 6;
  std::size_t count_ = 0;
  union TInline {
    TInline() {}  // left unset: only the first count_ are ever read
    TDescriptorParameter Items[kInline];
  } inline_;
  std::vector<TDescriptorParameter> spilled_;
  std::size_t open_ = std::u16string_view::npos;   // the first "("
  std::size_t close_ = std::u16string_view::npos;  // the first ")"
  std::size_t list_end_ = std::u16string_view::npos;  // the ")" that ends the list read
  TJavaType result_;
  bool list_whole_ = true;  // every character of the parameter list is part of a type
};

}  // namespace quillon
