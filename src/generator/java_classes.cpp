#include "generator/java_classes.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "generator/type_mapping.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::u16string_view kJavaClasses[] = {
#include "generator/java_classes.inc"
};

struct TJavaUnitTable {
  struct TEntry {
    std::u16string_view Internal;
    bool Ambiguous = false;
  };
  // Folded "J" + base, and "J" + base + "Class", of every class.
  std::unordered_map<std::u16string, TEntry> names;

  TJavaUnitTable() {
    names.reserve(std::size(kJavaClasses) * 2);
    for (std::u16string_view internal : kJavaClasses) {
      const std::u16string j_name = u"J" + SimpleClassName(internal);
      for (const std::u16string& name : {j_name, j_name + u"Class"}) {
        const auto [it, added] = names.try_emplace(FoldedText(name), TEntry{internal});
        if (!added && it->second.Internal != internal) it->second.Ambiguous = true;
      }
    }
  }
};

const TJavaUnitTable& Table() {
  static const TJavaUnitTable table;
  return table;
}

}  // namespace

TJavaUnitName JavaUnitName(std::u16string_view j_name, std::u16string_view* internal) {
  const auto& names = Table().names;
  const auto found = names.find(FoldedText(j_name));
  if (found == names.end()) return TJavaUnitName::Unknown;
  if (found->second.Ambiguous) return TJavaUnitName::Ambiguous;
  if (internal != nullptr) *internal = found->second.Internal;
  return TJavaUnitName::Declared;
}

bool InJavaUnitTable(std::u16string_view internal_name) {
  return std::binary_search(std::begin(kJavaClasses), std::end(kJavaClasses), internal_name);
}

}  // namespace quillon
