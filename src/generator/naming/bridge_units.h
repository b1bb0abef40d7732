#pragma once
// What the user's copy of the bridge declares, read from its units (--bridge):
// which Java class each tagged interface stands for, and in which unit. A unit
// read here is known in full: a name it does not declare is not there, and a
// name it declares stands for the class its tag names, whatever the class's
// simple name.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/text.h"

namespace quillon {

class TBridgeUnits {
 public:
  struct TClass {
    std::u16string_view Unit;
    std::u16string_view Internal;
    std::u16string_view Base;  // the interface's name after "J"
  };

  // Knows the bridge unit's JObject (java.lang.Object), which every unit
  // derives from, whether or not its copy is read or tags it.
  TBridgeUnits();
  TBridgeUnits(const TBridgeUnits&) = delete;
  TBridgeUnits& operator=(const TBridgeUnits&) = delete;

  // `unit` was read, and declares "J" + base for each class (internal name,
  // base). A unit added twice (in any letter case) adds nothing the second
  // time.
  void AddUnit(std::u16string_view unit, const std::vector<std::pair<std::u16string, std::u16string>>& classes);

  // Whether the unit was read (ignoring letter case).
  bool Holds(std::u16string_view unit) const;
  std::size_t UnitCount() const { return units_.size(); }
  std::size_t ClassCount() const { return classes_.size(); }

  // Where the class is declared: of two units that declare it, the one whose
  // name comes first (ordinal, ignoring case). Nullptr when no unit read
  // declares it.
  const TClass* Find(std::u16string_view internal) const;
  // The unit's declaration of the class; nullptr when it has none.
  const TClass* FindIn(std::u16string_view unit, std::u16string_view internal) const;

  // Calls visit(const TClass&) for every declaration whose interface is
  // "J" + name, or whose class-side interface ("J" + base + "Class") is.
  template <class Visit>
  void ForEachNamed(std::u16string_view name, Visit&& visit) const {
    for (auto [at, end] = by_base_.equal_range(name); at != end; ++at) visit(classes_[at->second]);
    constexpr std::u16string_view kClass = u"Class";
    if (name.size() > kClass.size() && SameText(name.substr(name.size() - kClass.size()), kClass))
      for (auto [at, end] = by_base_.equal_range(name.substr(0, name.size() - kClass.size())); at != end; ++at)
        visit(classes_[at->second]);
  }

 private:
  void Add(std::u16string_view unit, std::u16string_view internal, std::u16string_view base);
  const std::u16string& Keep(std::u16string_view text);

  // The texts the declarations view, each kept once: a set's elements do
  // not move.
  std::unordered_set<std::u16string, TTextHash, TTextEqual> texts_;
  TFoldedSet units_;
  std::vector<TClass> classes_;
  // Indexes into classes_.
  std::unordered_multimap<std::u16string_view, std::size_t, TTextHash, TTextEqual> by_internal_;
  std::unordered_multimap<std::u16string_view, std::size_t, TFoldedHash, TFoldedEqual> by_base_;
};

}  // namespace quillon
