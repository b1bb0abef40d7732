/*
 * Spells Java types and class names as Pascal text and finds the unit that a referenced class
 * comes from. Names come from internal names, either with the package dropped or with its slashes
 * turned to dots, and with "$" turned to "_". A TClassSpelling, when given, picks the qualifier
 * and the base name instead. Reserved-word checks use sorted tables built at compile time from
 * ReservedWords.
 */
#include "generator/type_mapping.h"

#include <algorithm>
#include <cstdint>

#include "generator/pascal_text.h"
#include "support/text.h"

namespace quillon {

namespace {

// Only the appended part, from `start` on, is rewritten, so what `out` already held stays as it
// was.
void AppendWithDollarAs(std::u16string& out, std::u16string_view text, char16_t dollar) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i] == u'$') out[i] = dollar;
}

}  // namespace

void AppendSimpleClassName(std::u16string& out, std::u16string_view internal_name) {
  // The part after the last "/", or the whole name without one: "java/util/Map$Entry" gives
  // "Map_Entry".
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
      // An empty qualifier means the plain name reaches the class; otherwise the unit name and a
      // dot come first.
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
      // The part after the last "/"; without one, all but the first character. Its last character
      // is then dropped, so "LFoo" gives "JFo".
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
  // Closes the TJavaArray< opened for each dimension: "[[I" gives TJavaArray<TJavaArray<Integer>>.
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
  // Arrays of arrays name no unit; a single dimension takes the unit of its element.
  if (type.Dimensions > 1) return std::nullopt;
  std::u16string_view name;
  if (type.Kind == TJavaType::TKind::Class) {
    name = type.Text;
  } else if (type.Kind == TJavaType::TKind::Malformed && type.Text.starts_with(u'L')) {
    // Drops the "L" and the last character: "Lfoo/Bar" gives "foo/Ba", and "L" alone gives an
    // empty name.
    name = type.Text.size() >= 2 ? type.Text.substr(1, type.Text.size() - 2) : std::u16string_view();
  } else {
    return std::nullopt;
  }
  // A unit that knows its scope knows its map too.
  if (spelling != nullptr && type.Kind == TJavaType::TKind::Class) return spelling->UnitOf(type.Text);
  // Malformed names, and classes without a spelling, go by the package table: the first row whose
  // prefix starts the dotted name gives the unit, otherwise the dotted name itself, kept in `made`
  // so that the view outlives the call.
  made = DottedClassName(name);
  for (const TPackageUnit& row : PackageUnits)
    if (StartsWith(made, row.Prefix)) return row.Unit;
  return made;
}

std::optional<std::u16string> JavaTypeToUnit(const TJavaType& type, const TClassSpelling* spelling) {
  std::u16string made;
  if (const std::optional<std::u16string_view> unit = JavaTypeToUnit(type, spelling, made))
    return std::u16string(*unit);
  return std::nullopt;
}

std::optional<std::u16string> JavaTypeToUnit(std::u16string_view descriptor, const TClassSpelling* spelling) {
  // A text that opens with "(" and has no ")" names no type, and so no unit.
  const std::optional<TJavaType> type = ParseUsesType(descriptor);
  if (!type) return std::nullopt;
  return JavaTypeToUnit(*type, spelling);
}

namespace {

constexpr std::size_t LongestReservedWord() {
  std::size_t longest = 0;
  for (std::u16string_view word : ReservedWords) longest = word.size() > longest ? word.size() : longest;
  return longest;
}

// How many of ReservedWords are keywords proper.
constexpr std::size_t kKeywords = [] {
  std::size_t i = 0;
  while (ReservedWords[i] != u"absolute") ++i;
  return i;
}();

// The first N of ReservedWords, sorted, with where the words of each first
// letter lie and which lengths they have.
template <std::size_t N>
struct TWordSet {
  std::array<std::u16string_view, N> Words{};
  // The words of letter l lie from LetterStart[l] up to LetterStart[l + 1]. Since the entries are
  // bytes, the table can index at most 255 words.
  std::array<std::uint8_t, 27> LetterStart{};   // 'a'..'z', then the end
  // Bit L is set when a word of that letter has length L, so every length must stay below 32.
  std::array<std::uint32_t, 26> LetterLengths{};  // bit L: a word of length L
};

template <std::size_t N>
constexpr TWordSet<N> MakeWordSet() {
  TWordSet<N> set;
  std::copy_n(ReservedWords.begin(), N, set.Words.begin());
  // Sorting groups the words by their first letter. It runs during compilation, because the sets
  // are constexpr.
  std::sort(set.Words.begin(), set.Words.end());
  std::size_t at = 0;
  for (std::size_t letter = 0; letter < 26; ++letter) {
    set.LetterStart[letter] = static_cast<std::uint8_t>(at);
    for (; at < N && set.Words[at][0] == u'a' + letter; ++at)
      set.LetterLengths[letter] |= std::uint32_t{1} << set.Words[at].size();
  }
  set.LetterStart[26] = static_cast<std::uint8_t>(at);
  return set;
}

// Every member, parameter and unit-name segment is asked about: most are
// told apart by their first letter and length alone, the rest compared with
// the few words of that letter, in any letter case.
template <std::size_t N>
bool IsOneOf(const TWordSet<N>& set, std::u16string_view name) {
  if (name.empty() || name.size() > LongestReservedWord()) return false;
  const char16_t first = FoldCase(name[0]);
  // The words are lower case ASCII letters: nothing else folds to them.
  if (first < u'a' || first > u'z') return false;
  const std::size_t letter = first - u'a';
  // Most names stop here: if the words of b had only lengths 5 and 7, any 4-letter name starting
  // with b or B would fail at once.
  if ((set.LetterLengths[letter] >> name.size() & 1) == 0) return false;
  for (std::size_t i = set.LetterStart[letter]; i < set.LetterStart[letter + 1]; ++i)
    if (set.Words[i].size() == name.size() && SameText(set.Words[i], name)) return true;
  return false;
}

}  // namespace

bool IsReservedWord(std::u16string_view name) {
  static constexpr auto kWords = MakeWordSet<ReservedWords.size()>();
  return IsOneOf(kWords, name);
}

bool IsReservedKeyword(std::u16string_view name) {
  // Only the first kKeywords words are in this set, so words from "absolute" on are not matched.
  static constexpr auto kWords = MakeWordSet<kKeywords>();
  return IsOneOf(kWords, name);
}

std::u16string SimpleClassName(std::u16string_view internal_name) {
  std::u16string out;
  AppendSimpleClassName(out, internal_name);
  return out;
}

void AppendDottedClassName(std::u16string& out, std::u16string_view internal_name) {
  const std::size_t start = out.size();
  out.append(internal_name);
  for (std::size_t i = start; i < out.size(); ++i) {
    // "/" between packages becomes "." and "$" becomes "_": "java/util/Map$Entry" gives
    // "java.util.Map_Entry".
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
