/*
 * Keeps every declaration read from the bridge's units in one vector, with its texts interned in
 * texts_ and two multimaps of indexes into that vector: by internal name exactly, and by base in
 * any letter case.
 */
#include "generator/naming/bridge_units.h"

#include "generator/naming/unit_scope.h"

namespace quillon {

// JObject is added as a class but not as a read unit, so Holds answers false for the bridge unit
// until its copy is read.
TBridgeUnits::TBridgeUnits() { Add(kBridgeUnit, u"java/lang/Object", u"Object"); }

const std::u16string& TBridgeUnits::Keep(std::u16string_view text) {
  if (const auto found = texts_.find(text); found != texts_.end()) return *found;
  return *texts_.emplace(text).first;
}

void TBridgeUnits::Add(std::u16string_view unit, std::u16string_view internal, std::u16string_view base) {
  const std::size_t index = classes_.size();
  classes_.push_back({Keep(unit), Keep(internal), Keep(base)});
  const TClass& added = classes_.back();
  by_internal_.emplace(added.Internal, index);
  by_base_.emplace(added.Base, index);
}

void TBridgeUnits::AddUnit(std::u16string_view unit,
                           const std::vector<std::pair<std::u16string, std::u16string>>& classes) {
  if (!units_.emplace(unit).second) return;
  for (const auto& [internal, base] : classes) Add(unit, internal, base);
}

bool TBridgeUnits::Holds(std::u16string_view unit) const { return units_.find(unit) != units_.end(); }

const TBridgeUnits::TClass* TBridgeUnits::Find(std::u16string_view internal) const {
  const TClass* first = nullptr;
  for (auto [at, end] = by_internal_.equal_range(internal); at != end; ++at) {
    const TClass& candidate = classes_[at->second];
    // The least folded unit name wins, so the answer does not depend on the order the units were
    // read in.
    if (first == nullptr || FoldedText(candidate.Unit) < FoldedText(first->Unit)) first = &candidate;
  }
  return first;
}

const TBridgeUnits::TClass* TBridgeUnits::FindIn(std::u16string_view unit, std::u16string_view internal) const {
  for (auto [at, end] = by_internal_.equal_range(internal); at != end; ++at)
    if (SameText(classes_[at->second].Unit, unit)) return &classes_[at->second];
  return nullptr;
}

}  // namespace quillon
