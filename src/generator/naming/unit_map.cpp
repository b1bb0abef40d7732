#include "generator/naming/unit_map.h"

#include <algorithm>

#include "generator/types/type_mapping.h"
#include "support/text.h"

namespace quillon {

TUnitMap::TUnitMap(std::vector<TUnitMapEntry> entries) : entries_(std::move(entries)) {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TUnitMapEntry& a, const TUnitMapEntry& b) { return a.Prefix.size() > b.Prefix.size(); });
}

std::optional<std::u16string_view> TUnitMap::UnitOf(std::u16string_view dotted_name) const {
  for (const TUnitMapEntry& entry : entries_) {
    const bool package = entry.Prefix.ends_with(u'.');
    if (package ? StartsWith(dotted_name, entry.Prefix) : dotted_name == entry.Prefix) return entry.Unit;
  }
  // The table's rows are prefixes, searched in order: "android.view.View"
  // also takes android.view.ViewGroup.
  for (const TPackageUnit& row : PackageUnits)
    if (StartsWith(dotted_name, row.Prefix)) return row.Unit;
  return std::nullopt;
}

const TUnitMap& TUnitMap::Bridge() {
  static const TUnitMap bridge;
  return bridge;
}

}  // namespace quillon
