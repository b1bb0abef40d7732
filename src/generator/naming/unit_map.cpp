/*
 * Finds the unit that declares a class by trying three sources in turn: the user's entries with
 * the longest prefix first, then the classes the read copy of the bridge declares, then the
 * bridge's package table. The constructor sorts the entries and keeps `given_at_` to map each
 * sorted entry back to its place on the command line. That place indexes the shared `hits_` flags,
 * which `Find` sets and `Unmatched` reads back in the order given.
 */
#include "generator/naming/unit_map.h"

#include <algorithm>

#include "generator/naming/bridge_units.h"
#include "generator/naming/unit_scope.h"
#include "generator/types/type_mapping.h"
#include "support/text.h"

namespace quillon {

TUnitMap::TUnitMap(std::vector<TUnitMapEntry> entries, std::shared_ptr<const TBridgeUnits> bridge)
    : hits_(std::make_shared<std::vector<std::atomic<bool>>>(entries.size())), bridge_(std::move(bridge)) {
  for (std::size_t i = 0; i < entries.size(); ++i) given_at_.push_back(i);
  // A stable sort keeps the command-line order among prefixes of equal length; for example, "a."
  // given first and "a.b." second yield given_at_ {1, 0}.
  std::stable_sort(given_at_.begin(), given_at_.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].Prefix.size() > entries[b].Prefix.size(); });
  for (std::size_t i : given_at_) entries_.push_back(entries[i]);
}

std::optional<TMappedClass> TUnitMap::Find(std::u16string_view internal_name, std::u16string_view dotted_name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const TUnitMapEntry& entry = entries_[i];
    const bool package = entry.Prefix.ends_with(u'.');
    if (package ? !StartsWith(dotted_name, entry.Prefix) : dotted_name != entry.Prefix) continue;
    std::atomic<bool>& hit = (*hits_)[given_at_[i]];
    // Loading first skips the store once the flag is set, so repeated hits from many threads do
    // not keep writing the shared flag.
    if (!hit.load(std::memory_order_relaxed)) hit.store(true, std::memory_order_relaxed);
    // A unit of the bridge that was read takes the classes it declares, by
    // its names for them, and no other.
    if (bridge_ != nullptr && bridge_->Holds(entry.Unit)) {
      if (const TBridgeUnits::TClass* declared = bridge_->FindIn(entry.Unit, internal_name))
        return TMappedClass{entry.Unit, declared->Base};
      // An entry for a read bridge unit that lacks the class passes it on to shorter prefixes.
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
    // The copy's own lookup above already missed, so a read unit other than the java unit takes
    // nothing more here.
    if (bridge_ != nullptr && bridge_->Holds(row.Unit) && row.Unit != kJavaUnit) return std::nullopt;
    return TMappedClass{row.Unit, {}};
  }
  return std::nullopt;
}

std::optional<TMappedClass> TUnitMap::Find(std::u16string_view internal_name) const {
  return Find(internal_name, DottedClassName(internal_name));
}

std::vector<TUnitMapEntry> TUnitMap::Unmatched() const {
  std::vector<std::pair<std::size_t, TUnitMapEntry>> unmatched;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!(*hits_)[given_at_[i]].load(std::memory_order_relaxed)) unmatched.emplace_back(given_at_[i], entries_[i]);
  // This restores the command-line order of the unmatched entries.
  std::sort(unmatched.begin(), unmatched.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TUnitMapEntry> entries;
  for (auto& [at, entry] : unmatched) entries.push_back(std::move(entry));
  return entries;
}

const TUnitMap& TUnitMap::Bridge() {
  static const TUnitMap bridge;
  return bridge;
}

}  // namespace quillon
