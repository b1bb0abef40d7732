#include "generator/naming/unit_map.h"

#include <algorithm>

#include "generator/naming/bridge_units.h"
#include "generator/naming/unit_scope.h"
#include "generator/types/type_mapping.h"
#include "support/text.h"

namespace quillon {

TUnitMap::TUnitMap(std::vector<TUnitMapEntry> entries, std::shared_ptr<const TBridgeUnits> bridge)
    : entries_(std::move(entries)), bridge_(std::move(bridge)) {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TUnitMapEntry& a, const TUnitMapEntry& b) { return a.Prefix.size() > b.Prefix.size(); });
}

std::optional<TMappedClass> TUnitMap::Find(std::u16string_view internal_name, std::u16string_view dotted_name) const {
  for (const TUnitMapEntry& entry : entries_) {
    const bool package = entry.Prefix.ends_with(u'.');
    if (package ? !StartsWith(dotted_name, entry.Prefix) : dotted_name != entry.Prefix) continue;
    // A unit of the bridge that was read takes the classes it declares, by
    // its names for them, and no other.
    if (bridge_ != nullptr && bridge_->Holds(entry.Unit)) {
      if (const TBridgeUnits::TClass* declared = bridge_->FindIn(entry.Unit, internal_name))
        return TMappedClass{entry.Unit, declared->Base};
      continue;
    }
    return TMappedClass{entry.Unit, {}};
  }
  if (bridge_ != nullptr)
    if (const TBridgeUnits::TClass* declared = bridge_->Find(internal_name))
      return TMappedClass{declared->Unit, declared->Base};
  // The table's rows are prefixes, searched in order: "android.view.View"
  // also takes android.view.ViewGroup.
  for (const TPackageUnit& row : PackageUnits) {
    if (!StartsWith(dotted_name, row.Prefix)) continue;
    if (bridge_ != nullptr && bridge_->Holds(row.Unit) && row.Unit != kJavaUnit) return std::nullopt;
    return TMappedClass{row.Unit, {}};
  }
  return std::nullopt;
}

std::optional<TMappedClass> TUnitMap::Find(std::u16string_view internal_name) const {
  return Find(internal_name, DottedClassName(internal_name));
}

const TUnitMap& TUnitMap::Bridge() {
  static const TUnitMap bridge;
  return bridge;
}

}  // namespace quillon
