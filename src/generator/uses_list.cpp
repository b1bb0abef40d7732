/*
 * Keeps the case-blind index of TUsesListOfUnits in step with its list: lookups walk the list up
 * to kWalkedUnits names and use the index beyond that, so every change must leave the index
 * holding either all entries or none.
 */
#include "generator/uses_list.h"

#include "support/text.h"

namespace quillon {

bool TUsesListOfUnits::Contains(std::u16string_view unit) const {
  if (units_.size() > kWalkedUnits) return folded_.find(unit) != folded_.end();
  for (const std::u16string& entry : units_)
    if (SameText(entry, unit)) return true;
  return false;
}

void TUsesListOfUnits::Add(std::u16string unit) {
  units_.push_back(std::move(unit));
  // At 17 entries the index is built whole from every entry.
  if (units_.size() == kWalkedUnits + 1) Reindex();
  else if (units_.size() > kWalkedUnits) folded_.insert(units_.back());
}

void TUsesListOfUnits::Remove(std::u16string_view unit) {
  for (auto it = units_.begin(); it != units_.end(); ++it) {
    if (SameText(*it, unit)) {
      units_.erase(it);
      Reindex();
      return;
    }
  }
}

void TUsesListOfUnits::Reindex() {
  folded_.clear();
  if (units_.size() > kWalkedUnits)
    for (const std::u16string& unit : units_) folded_.insert(unit);
}

}  // namespace quillon
