#include "generator/java_classes.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "support/text.h"

namespace quillon {

namespace {

constexpr std::u16string_view kJavaClasses[] = {
#include "generator/java_classes.inc"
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
static_assert(std::is_sorted(std::begin(kJavaClasses), std::end(kJavaClasses),
                             [](std::u16string_view a, std::u16string_view b) {
                               return CompareFolded(SimpleOf(a), SimpleOf(b), true) < 0;
                             }),
              "java_classes.inc must be ordered by folded simple name");

// The simple name of each class of the table, in its order: the search
// compares these, and finds none of them again.
constexpr auto kSimpleNames = [] {
  std::array<std::u16string_view, std::size(kJavaClasses)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = SimpleOf(kJavaClasses[i]);
  return names;
}();

// Adds the classes whose simple name folds to `base` to what `found` holds
// (the first one, and whether another one differs).
void CollectClasses(std::u16string_view base, std::u16string_view& found, bool& ambiguous) {
  const auto first = std::partition_point(kSimpleNames.begin(), kSimpleNames.end(), [&](std::u16string_view simple) {
    return CompareFolded(simple, base, false) < 0;
  });
  for (auto it = first; it != kSimpleNames.end() && CompareFolded(*it, base, false) == 0; ++it) {
    const std::u16string_view internal = kJavaClasses[it - kSimpleNames.begin()];
    if (found.empty()) found = internal;
    else if (found != internal) ambiguous = true;
  }
}

}  // namespace

TJavaUnitName JavaUnitName(std::u16string_view base, std::u16string_view* internal) {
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

}  // namespace quillon
