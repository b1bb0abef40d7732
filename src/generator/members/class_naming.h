#pragma once
// How the unit of one class names the classes its members refer to: each by
// the unit that declares it (a unit of the bridge, or the unit made for that
// class), plain where no other class of that name is in scope, qualified
// with its unit where one is, and not at all where the name stands for two
// classes in its own unit.

#include <array>
#include <cstddef>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "generator/members/class_digest.h"
#include "generator/naming/unit_scope.h"
#include "generator/types/type_mapping.h"
#include "support/text.h"

namespace quillon {

class TUnitMap;

// The unit that declares a class for a unit of one class: the unit the map
// gives (the bridge's table or its units as read, the user's entries), or the
// class's own dotted name.
std::u16string PerClassUnitOf(std::u16string_view internal_name, const TUnitMap& map);
// The same without a copy: a view of the map's text, or of `dotted`, which
// receives the dotted name; `base` receives the name the map's unit gives the
// class (empty: its simple name).
std::u16string_view PerClassUnitOf(std::u16string_view internal_name, const TUnitMap& map, std::u16string& dotted,
                                   std::u16string_view* base = nullptr);

class TPerClassSpelling final : public TClassSpelling {
 public:
  // Reads every class the digest's members name (all of them: a private
  // member's types enter the uses clause too, so their units are in scope).
  TPerClassSpelling(const TClassDigest& digest, const TUnitMap& map);

  std::u16string BaseName(std::u16string_view internal_name) const override;
  void AppendBaseName(std::u16string& out, std::u16string_view internal_name) const override;
  std::optional<std::u16string_view> UnitOf(std::u16string_view internal_name) const override;
  std::u16string_view Qualifier(std::u16string_view internal_name) const override;
  bool Reachable(std::u16string_view internal_name) const override;
  // The class's interfaces derive from JObject's: a routine hides one of
  // those of its name and other parameters.
  bool Hides(std::u16string_view internal_name, bool class_side, std::u16string_view name,
             std::u16string_view params) const override;

 private:
  struct TReference {
    std::pmr::u16string Unit;
    TUnitScope::TReach Reach = TUnitScope::TReach::Plain;
    // The name the bridge's copy gives the class; empty: its simple name.
    std::pmr::u16string Base;
  };
  const TReference* Find(std::u16string_view internal_name) const;

  const TUnitMap& map_;
  // Whether a reference has a name of the bridge's own (only then are the
  // base names looked up).
  bool bridge_names_ = false;
  // The references, and the scope that weighs them, live as long as the
  // class's lines are made: they take their memory from one block, most
  // classes' from this one.
  std::array<std::byte, 8192> arena_start_;
  std::pmr::monotonic_buffer_resource arena_{arena_start_.data(), arena_start_.size()};
  std::pmr::unordered_map<std::pmr::u16string, TReference, TTextHash, TTextEqual> references_{&arena_};
  // Units asked for classes the members do not name (the class's own),
  // kept so that the answer lives as long as the spelling, which one thread
  // makes and uses.
  mutable std::unordered_map<std::u16string, std::u16string, TTextHash, TTextEqual> other_units_;
};

}  // namespace quillon
