#pragma once
// The uses list of a unit being written.

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/text.h"

namespace quillon {

// Unit names in the order they were added. Whether a name is there, in any
// letter case, is found by a walk over a short list (nearly every class's),
// and in an index once the list is long: a damaged class can refer to tens
// of thousands of distinct classes, and a walk per lookup made that
// quadratic. `Name` is std::u16string, or a view of a text that outlives the
// list (a member's units, before they join its unit's list).
template <class Name>
class TUnitNames {
 public:
  using value_type = Name;
  using const_iterator = typename std::vector<Name>::const_iterator;
  using iterator = const_iterator;

  TUnitNames() = default;
  TUnitNames(std::initializer_list<Name> units) : units_(units) { Reindex(); }

  bool Contains(std::u16string_view unit) const {
    if (units_.size() > kWalkedUnits) return folded_.find(unit) != folded_.end();
    for (const Name& entry : units_)
      if (SameText(entry, unit)) return true;
    return false;
  }
  // Appends without looking: callers check Contains first.
  void Add(Name unit) {
    units_.push_back(std::move(unit));
    if (units_.size() == kWalkedUnits + 1) Reindex();
    else if (units_.size() > kWalkedUnits) folded_.insert(units_.back());
  }
  void push_back(Name unit) { Add(std::move(unit)); }
  // Removes the first entry that matches `unit` in any letter case.
  void Remove(std::u16string_view unit) {
    for (auto it = units_.begin(); it != units_.end(); ++it) {
      if (SameText(*it, unit)) {
        units_.erase(it);
        Reindex();
        return;
      }
    }
  }
  void Clear() {
    units_.clear();
    folded_.clear();
  }

  std::size_t size() const { return units_.size(); }
  bool empty() const { return units_.empty(); }
  const Name& operator[](std::size_t index) const { return units_[index]; }
  const_iterator begin() const { return units_.begin(); }
  const_iterator end() const { return units_.end(); }
  friend bool operator==(const TUnitNames& a, const TUnitNames& b) { return a.units_ == b.units_; }

 private:
  static constexpr std::size_t kWalkedUnits = 16;
  void Reindex() {
    folded_.clear();
    if (units_.size() > kWalkedUnits)
      for (const Name& unit : units_) folded_.insert(unit);
  }

  std::vector<Name> units_;
  // Every entry, found in any letter case, once there are more than
  // kWalkedUnits; empty before.
  std::unordered_set<Name, TFoldedHash, TFoldedEqual> folded_;
};

using TUsesListOfUnits = TUnitNames<std::u16string>;

}  // namespace quillon
