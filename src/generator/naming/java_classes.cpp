#include "generator/naming/java_classes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>

#include "support/text.h"

namespace quillon {

namespace {

constexpr std::u16string_view kJavaClassList[] = {
#include "generator/naming/java_classes.inc"
};

constexpr std::u16string_view SimpleOf(std::u16string_view internal) {
  const std::size_t slash = internal.rfind(u'/');
  return slash == std::u16string_view::npos ? internal : internal.substr(slash + 1);
}

// A simple name of the table reads "$" as "_", as the unit spells it; a
// queried name is taken as it stands.
constexpr char16_t KeyChar(char16_t c, bool table_name) { return FoldCase(table_name && c == u'$' ? u'_' : c); }

// Negative, zero or positive as `a` sorts before, with or after `b`, both
// folded; `b_in_table` says whether `b` is a simple name of the table too.
constexpr int CompareFolded(std::u16string_view a, std::u16string_view b, bool b_in_table) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t x = KeyChar(a[i], true);
    const char16_t y = KeyChar(b[i], b_in_table);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The lookup's order; the table comes sorted so that a run has nothing to
// build before its first class.
static_assert(std::is_sorted(std::begin(kJavaClassList), std::end(kJavaClassList),
                             [](std::u16string_view a, std::u16string_view b) {
                               return CompareFolded(SimpleOf(a), SimpleOf(b), true) < 0;
                             }),
              "java_classes.inc must be ordered by folded simple name");

constexpr std::size_t kClassCount = std::size(kJavaClassList);
constexpr std::size_t kTextChars = [] {
  std::size_t chars = 0;
  for (std::u16string_view name : kJavaClassList) chars += name.size();
  return chars;
}();

// The table as the program holds it: the internal names one after another,
// where each starts, and where its simple name starts. It has no pointer in
// it: a table of views would be written over by the loader at every start,
// each of its pages a fault, and those were most of what converting one
// small class costs beyond starting a program.
struct TClassTable {
  std::array<char16_t, kTextChars> Text;
  std::array<std::uint32_t, kClassCount + 1> Start;
  std::array<std::uint32_t, kClassCount> SimpleStart;
};

constexpr TClassTable kTable = [] {
  TClassTable table{};
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < kClassCount; ++i) {
    const std::u16string_view name = kJavaClassList[i];
    table.Start[i] = at;
    table.SimpleStart[i] = at + static_cast<std::uint32_t>(name.size() - SimpleOf(name).size());
    for (char16_t c : name) table.Text[at++] = c;
  }
  table.Start[kClassCount] = at;
  return table;
}();

std::u16string_view InternalName(std::size_t i) {
  return {kTable.Text.data() + kTable.Start[i], kTable.Start[i + 1] - kTable.Start[i]};
}

std::u16string_view SimpleName(std::size_t i) {
  return {kTable.Text.data() + kTable.SimpleStart[i], kTable.Start[i + 1] - kTable.SimpleStart[i]};
}

// Adds the classes whose simple name folds to `base` to what `found` holds
// (the first one, and whether another one differs).
void CollectClasses(std::u16string_view base, std::u16string_view& found, bool& ambiguous) {
  std::size_t low = 0;
  std::size_t high = kClassCount;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (CompareFolded(SimpleName(middle), base, false) < 0) low = middle + 1;
    else high = middle;
  }
  for (std::size_t i = low; i < kClassCount && CompareFolded(SimpleName(i), base, false) == 0; ++i) {
    if (found.empty()) found = InternalName(i);
    else if (found != InternalName(i)) ambiguous = true;
  }
}

TJavaUnitName LookUpJavaUnitName(std::u16string_view base, std::u16string_view* internal) {
  std::u16string_view found;
  bool ambiguous = false;
  // "J" + simple name, and "J" + simple name + "Class" for a class side.
  CollectClasses(base, found, ambiguous);
  constexpr std::u16string_view kClassSuffix = u"class";
  if (base.size() >= kClassSuffix.size()) {
    const std::u16string_view suffix = base.substr(base.size() - kClassSuffix.size());
    if (CompareFolded(kClassSuffix, suffix, false) == 0)
      CollectClasses(base.substr(0, base.size() - kClassSuffix.size()), found, ambiguous);
  }
  if (found.empty()) return TJavaUnitName::Unknown;
  if (ambiguous) return TJavaUnitName::Ambiguous;
  if (internal != nullptr) *internal = found;
  return TJavaUnitName::Declared;
}

}  // namespace

TJavaUnitName JavaUnitName(std::u16string_view base, std::u16string_view* internal) {
  // Every class's unit asks for the few names most classes use (String,
  // Object, List): each thread keeps the answers it has found, up to a
  // bound a damaged archive of distinct or huge names cannot pass (no name
  // of the table is half as long as a kept one may be).
  struct TAnswer {
    TJavaUnitName Kind = TJavaUnitName::Unknown;
    std::u16string_view Internal;
  };
  constexpr std::size_t kKeptAnswers = 4096;
  constexpr std::size_t kLongestKept = 128;
  thread_local std::unordered_map<std::u16string, TAnswer, TFoldedHash, TFoldedEqual> answers;
  TAnswer answer;
  if (const auto kept = answers.find(base); kept != answers.end()) {
    answer = kept->second;
  } else {
    answer.Kind = LookUpJavaUnitName(base, &answer.Internal);
    if (answers.size() < kKeptAnswers && base.size() <= kLongestKept) answers.emplace(std::u16string(base), answer);
  }
  if (internal != nullptr && answer.Kind == TJavaUnitName::Declared) *internal = answer.Internal;
  return answer.Kind;
}

}  // namespace quillon
