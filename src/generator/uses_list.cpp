#include "generator/uses_list.h"

#include "support/text.h"

namespace quillon {

bool TUsesListOfUnits::Contains(std::u16string_view unit) const { return folded_.find(unit) != folded_.end(); }

void TUsesListOfUnits::Add(std::u16string unit) {
  folded_.insert(unit);
  units_.push_back(std::move(unit));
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
  for (const std::u16string& unit : units_) folded_.insert(unit);
}

}  // namespace quillon
