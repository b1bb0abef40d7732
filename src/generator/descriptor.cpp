/*
 * Reads JVM type descriptors. ParseFieldType splits one field type into its array depth and a
 * primitive, class or unparsed element. TDescriptor walks a method's parameter list into typed
 * parameters with their local-variable slots, parses a result type, and records whether the text
 * failed to parse as a whole. ForEachClass uses that flag to choose between the parsed types and a
 * raw scan of the text for class names.
 */
#include "generator/descriptor.h"

namespace quillon {

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

// PrimitiveTypes by letter, for the letters "A" to "Z".
constexpr std::array<const TPrimitiveType*, 26> kPrimitiveByLetter = [] {
  std::array<const TPrimitiveType*, 26> rows{};
  // Letters absent from PrimitiveTypes stay null, so any other capital looks up as nullptr.
  for (const TPrimitiveType& row : PrimitiveTypes) rows[row.Letter - u'A'] = &row;
  return rows;
}();

// True when the type is all of `text`: a primitive letter with nothing after
// it, or a class whose name holds no ";" (one that does would be read as two
// types by the parameter list).
bool IsWholeType(const TJavaType& type, std::u16string_view text) {
  switch (type.Kind) {
    // ParseFieldType checks only the first element letter, so "[[I" (2 dimensions, 3 characters)
    // is whole while "II" (0 dimensions, 2 characters) is not.
    case TJavaType::TKind::Primitive: return text.size() == type.Dimensions + 1;
    case TJavaType::TKind::Class: return type.Text.find(u';') == kNone;
    default: return false;
  }
}

}  // namespace

const TPrimitiveType* FindPrimitiveType(char16_t letter) {
  return letter >= u'A' && letter <= u'Z' ? kPrimitiveByLetter[letter - u'A'] : nullptr;
}

TJavaType ParseFieldType(std::u16string_view text) {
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

std::optional<TJavaType> ParseUsesType(std::u16string_view text) {
  // A text not starting with "(" is read as a field type. For a method, the type after the first
  // ")" is used, and a method text with no ")" gives nothing.
  if (text.empty() || text[0] != u'(') return ParseFieldType(text);
  const std::size_t close = text.find(u')');
  if (close == kNone) return std::nullopt;
  return ParseFieldType(text.substr(close + 1));
}

TDescriptor::TDescriptor(std::u16string_view text, std::uint32_t first_slot) : text_(text) {
  bool list_whole = true;  // every character of the parameter list is part of a type
  const std::size_t open = text.find(u'(');
  const std::size_t list_end = open == kNone ? kNone : text.find(u')', open + 1);
  if (list_end != kNone) {
    std::u16string_view rest = text.substr(open + 1, list_end - open - 1);
    std::uint32_t slot = first_slot;
    // Slots start at first_slot, which CollectMembers passes as 1 for non-static members, and
    // advance by each type's Slots().
    for (std::uint32_t position = 0; !rest.empty(); ++position) {
      const char16_t first = rest[0];
      std::size_t taken = 1;
      if (FindPrimitiveType(first) != nullptr) {
      } else if (first == u'L') {
        const std::size_t semicolon = rest.find(u';');
        taken = semicolon == kNone ? rest.size() : semicolon + 1;
      } else if (first == u'[') {
        while (taken < rest.size() && rest[taken] == u'[') ++taken;
        // For "[[ILa/B;" the run of "[" ends at 2 and one letter makes "[[I". An "L" at that point
        // extends to the next ";" instead. A list ending in "[" takes the rest, which then parses
        // as not whole.
        if (taken < rest.size()) {
          if (rest[taken] == u'L') {
            const std::size_t semicolon = rest.find(u';', taken);
            taken = semicolon == kNone ? rest.size() : semicolon + 1;
          } else {
            ++taken;
          }
        }
      } else {
        // A character that starts no type is dropped on its own. Parsing goes on after it, but the
        // descriptor is marked damaged.
        rest.remove_prefix(1);
        list_whole = false;
        continue;
      }
      const TJavaType type = ParseFieldType(rest.substr(0, taken));
      list_whole = list_whole && type.Kind != TJavaType::TKind::Malformed;
      parameters_.push_back({type, position, slot});
      slot += type.Slots();
      rest.remove_prefix(taken);
    }
  }

  const std::size_t close = text.find(u')');
  const std::u16string_view result_text = close == kNone ? text : text.substr(close + 1);
  // Any text ending in "V" gets a void result, without parsing what precedes it.
  if (!text.empty() && text.back() == u'V') result_.Kind = TJavaType::TKind::Void;
  else result_ = ParseFieldType(result_text);

  if (!text.empty() && text[0] == u'(') {
    damaged_ = close == kNone || !list_whole ||
               (result_text != u"V" && !IsWholeType(ParseFieldType(result_text), result_text));
  } else {
    // A field descriptor is damaged if it holds a parenthesis or its single type does not span the
    // whole text.
    damaged_ = open != kNone || close != kNone || !IsWholeType(result_, text);
  }
}

void TDescriptor::ForEachClass(const std::function<void(std::u16string_view)>& visit) const {
  if (!damaged_) {
    for (const TDescriptorParameter& parameter : parameters_)
      if (parameter.Type.Kind == TJavaType::TKind::Class) visit(parameter.Type.Text);
    if (result_.Kind == TJavaType::TKind::Class) visit(result_.Text);
    return;
  }
  // An "L" starts a class only at the text start or after "(", "[", ")", ";" or a primitive
  // letter. After a match the scan jumps past the ";", so "L" letters inside that name are not
  // revisited. An "L" with no later ";" ends the scan.
  for (std::size_t at = text_.find(u'L'); at != kNone; at = text_.find(u'L', at)) {
    const char16_t before = at == 0 ? u'(' : text_[at - 1];
    const bool starts = before == u'(' || before == u'[' || before == u')' || before == u';' ||
                        FindPrimitiveType(before) != nullptr;
    const std::size_t semicolon = text_.find(u';', at);
    if (semicolon == kNone) return;
    if (starts) visit(text_.substr(at + 1, semicolon - at - 1));
    at = starts ? semicolon + 1 : at + 1;
  }
}

}  // namespace quillon
