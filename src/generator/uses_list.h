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
// quadratic.
class TUsesListOfUnits {
 public:
  using value_type = std::u16string;
  using const_iterator = std::vector<std::u16string>::const_iterator;
  using iterator = const_iterator;

  TUsesListOfUnits() = default;
  TUsesListOfUnits(std::initializer_list<std::u16string> units) : units_(units) { Reindex(); }

  bool Contains(std::u16string_view unit) const;
  // Appends without looking: callers check Contains first.
  void Add(std::u16string unit);
  void push_back(std::u16string unit) { Add(std::move(unit)); }
  // Removes the first entry that matches `unit` in any letter case.
  void Remove(std::u16string_view unit);
  void Clear() {
    units_.clear();
    folded_.clear();
  }

  std::size_t size() const { return units_.size(); }
  bool empty() const { return units_.empty(); }
  const std::u16string& operator[](std::size_t index) const { return units_[index]; }
  const_iterator begin() const { return units_.begin(); }
  const_iterator end() const { return units_.end(); }
  friend bool operator==(const TUsesListOfUnits& a, const TUsesListOfUnits& b) { return a.units_ == b.units_; }

 private:
  static constexpr std::size_t kWalkedUnits = 16;
  void Reindex();

  std::vector<std::u16string> units_;
  // Every entry, found in any letter case, once there are more than
  // kWalkedUnits; empty before.
  std::unordered_set<std::u16string, TFoldedHash, TFoldedEqual> folded_;
};

}  // namespace quillon
