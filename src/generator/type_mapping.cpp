#include "generator/type_mapping.h"

#include "support/text.h"

namespace quillon {

namespace {

std::u16string_view PrimitiveType(char16_t letter) {
  switch (letter) {
    case u'B': return u"Byte";
    case u'C': return u"Char";
    case u'D': return u"Double";
    case u'F': return u"Single";
    case u'I': return u"Integer";
    case u'J': return u"Int64";
    case u'S': return u"SmallInt";
    case u'Z': return u"boolean";
    default: return {};
  }
}

void AppendWithDollarAs(std::u16string& out, std::u16string_view text, char16_t dollar) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i] == u'$') out[i] = dollar;
}

}  // namespace

void AppendJavaTypeToPascal(std::u16string& out, std::u16string_view descriptor, const TClassSpelling* spelling) {
  // Dimensions are counted instead of recursing, so a damaged descriptor with
  // thousands of "[" cannot exhaust the stack.
  std::size_t dimensions = 0;
  while (dimensions < descriptor.size() && descriptor[dimensions] == u'[') ++dimensions;
  for (std::size_t i = 0; i < dimensions; ++i) out.append(u"TJavaArray<");

  const std::u16string_view element = descriptor.substr(dimensions);
  const std::u16string_view primitive = element.empty() ? std::u16string_view() : PrimitiveType(element[0]);
  if (!primitive.empty()) {
    out.append(primitive);
  } else if (spelling != nullptr && element.size() >= 2 && element.front() == u'L' && element.back() == u';') {
    out.push_back(u'J');
    out.append(spelling->BaseName(element.substr(1, element.size() - 2)));
  } else {
    const std::size_t slash = element.rfind(u'/');
    std::u16string_view name = slash != std::u16string_view::npos ? element.substr(slash + 1)
                               : element.empty()                  ? element
                                                                  : element.substr(1);
    // "J" + name, less its last character (the ";"); nothing is left of "J"
    // alone.
    if (!name.empty()) {
      out.push_back(u'J');
      name.remove_suffix(1);
      AppendWithDollarAs(out, name, u'_');
    }
  }
  out.append(dimensions, u'>');
}

std::u16string JavaTypeToPascal(std::u16string_view descriptor, const TClassSpelling* spelling) {
  std::u16string out;
  AppendJavaTypeToPascal(out, descriptor, spelling);
  return out;
}

std::u16string JavaReturnType(std::u16string_view descriptor, const TClassSpelling* spelling) {
  if (!descriptor.empty() && descriptor.back() == u'V') return u"void";
  const std::size_t close = descriptor.find(u')');
  return JavaTypeToPascal(close == std::u16string_view::npos ? descriptor : descriptor.substr(close + 1),
                          spelling);
}

std::optional<std::u16string> JavaTypeToUnit(std::u16string_view descriptor, const TClassSpelling* spelling) {
  std::u16string_view text = descriptor;
  if (!text.empty() && text[0] == u'(') {
    const std::size_t close = text.find(u')');
    if (close == std::u16string_view::npos) return std::nullopt;
    text.remove_prefix(close + 1);
  }
  if (!text.empty() && text[0] == u'[') text.remove_prefix(1);
  if (text.empty() || text[0] != u'L') return std::nullopt;

  const std::u16string dotted = DottedClassName(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::u16string_view());
  for (const TPackageUnit& row : PackageUnits)
    if (StartsWith(dotted, row.Prefix)) return std::u16string(row.Unit);
  if (spelling != nullptr && text.size() >= 2 && text.back() == u';')
    return spelling->UnitOf(text.substr(1, text.size() - 2));
  return dotted;
}

namespace {
constexpr std::size_t LongestReservedWord() {
  std::size_t longest = 0;
  for (std::u16string_view word : ReservedWords) longest = word.size() > longest ? word.size() : longest;
  return longest;
}
}  // namespace

bool IsReservedWord(std::u16string_view name) {
  // Most member names are longer than any reserved word; they skip the scan.
  if (name.size() > LongestReservedWord()) return false;
  for (std::u16string_view word : ReservedWords)
    if (word.size() == name.size() && SameText(word, name)) return true;
  return false;
}

bool IsReservedKeyword(std::u16string_view name) {
  constexpr std::size_t kKeywords = [] {
    std::size_t i = 0;
    while (ReservedWords[i] != u"absolute") ++i;
    return i;
  }();
  if (name.size() > LongestReservedWord()) return false;
  for (std::size_t i = 0; i < kKeywords; ++i)
    if (ReservedWords[i].size() == name.size() && SameText(ReservedWords[i], name)) return true;
  return false;
}

std::u16string SimpleClassName(std::u16string_view internal_name) {
  const std::size_t slash = internal_name.rfind(u'/');
  std::u16string out;
  AppendWithDollarAs(out, slash == std::u16string_view::npos ? internal_name
                                                             : internal_name.substr(slash + 1),
                     u'_');
  return out;
}

std::u16string DottedClassName(std::u16string_view internal_name) {
  std::u16string out(internal_name);
  for (char16_t& c : out) {
    if (c == u'/') c = u'.';
    else if (c == u'$') c = u'_';
  }
  return out;
}

}  // namespace quillon
