/*
 * Tells the unit of one class how to name each class its members refer to. The constructor walks
 * every distinct descriptor in the digest and records each named class once in an arena-backed
 * table: the unit that declares it and any base name the bridge gives it. It declares each in a
 * TUnitScope, then asks the scope how each is reached. The query methods read that table; other
 * classes get their unit worked out on demand and cached.
 */
#include "generator/members/class_naming.h"

#include "classfile/access_flags.h"
#include "generator/naming/inherited_routines.h"
#include "generator/naming/unit_map.h"
#include "generator/types/descriptor.h"
#include "support/text.h"

namespace quillon {

std::u16string_view PerClassUnitOf(std::u16string_view internal_name, const TUnitMap& map, std::u16string& dotted,
                                   std::u16string_view* base) {
  // `dotted` is refilled on every call, so a view returned into it lasts only until the next call
  // with the same buffer.
  dotted.clear();
  AppendDottedClassName(dotted, internal_name);
  // Reset first, so a class the map does not find leaves `base` empty, which means its simple
  // name.
  if (base != nullptr) *base = {};
  if (const std::optional<TMappedClass> mapped = map.Find(internal_name, dotted)) {
    if (base != nullptr) *base = mapped->Base;
    return mapped->Unit;
  }
  return dotted;
}

std::u16string PerClassUnitOf(std::u16string_view internal_name, const TUnitMap& map) {
  std::u16string dotted;
  return std::u16string(PerClassUnitOf(internal_name, map, dotted));
}

TPerClassSpelling::TPerClassSpelling(const TClassDigest& digest, const TUnitMap& map) : map_(map) {
  TUnitScope scope(&arena_, map.BridgeUnits());
  std::u16string base;
  // Base names are looked up only once a bridge name has been seen; otherwise the simple name is
  // built in `base`, which the next call overwrites.
  const auto base_of = [&](std::u16string_view internal) -> std::u16string_view {
    if (bridge_names_)
      if (const TReference* reference = Find(internal); reference != nullptr && !reference->Base.empty())
        return reference->Base;
    base.clear();
    AppendSimpleClassName(base, internal);
    return base;
  };
  // The class's own name is declared first, so other classes of the same simple name are weighed
  // against it.
  scope.DeclareOwn(digest.InternalName, SimpleClassName(digest.InternalName));
  std::u16string dotted;  // PerClassUnitOf's room, reused for every class
  const auto note = [&](std::u16string_view internal) {
    // The class itself and classes already noted are skipped, so each is declared once.
    if (internal == digest.InternalName || references_.find(internal) != references_.end()) return;
    std::u16string_view bridge_base;
    const std::u16string_view unit = PerClassUnitOf(internal, map_, dotted, &bridge_base);
    const TReference& reference =
        references_
            .try_emplace(std::pmr::u16string(internal, &arena_),
                         TReference{std::pmr::u16string(unit, &arena_), TUnitScope::TReach::Plain,
                                    std::pmr::u16string(bridge_base, &arena_)})
            .first->second;
    // Set before base_of runs for this class, so base_of finds the base just stored.
    if (!bridge_base.empty()) bridge_names_ = true;
    scope.Declare(reference.Unit, internal, base_of(internal));
  };
  ForEachDistinctDescriptor(
      digest, [](const TClassDigest::TMember&) { return true; },
      [&](std::u16string_view descriptor) { TDescriptor::ForEachClassIn(descriptor, note); });
  // Reach is asked only once every class is declared, so each answer takes in every name the
  // members bring into scope.
  for (auto& [internal, reference] : references_)
    reference.Reach = scope.Reach(reference.Unit, internal, base_of(internal));
}

const TPerClassSpelling::TReference* TPerClassSpelling::Find(std::u16string_view internal_name) const {
  const auto found = references_.find(internal_name);
  return found == references_.end() ? nullptr : &found->second;
}

std::u16string TPerClassSpelling::BaseName(std::u16string_view internal_name) const {
  std::u16string base;
  AppendBaseName(base, internal_name);
  return base;
}

void TPerClassSpelling::AppendBaseName(std::u16string& out, std::u16string_view internal_name) const {
  if (bridge_names_)
    if (const TReference* reference = Find(internal_name); reference != nullptr && !reference->Base.empty()) {
      out.append(reference->Base);
      return;
    }
  AppendSimpleClassName(out, internal_name);
}

std::optional<std::u16string_view> TPerClassSpelling::UnitOf(std::u16string_view internal_name) const {
  if (const TReference* reference = Find(internal_name)) return reference->Unit;
  // A class the members do not name is worked out once and kept in the mutable map, so the
  // returned view lives as long as the spelling.
  auto found = other_units_.find(internal_name);
  if (found == other_units_.end())
    found = other_units_.emplace(std::u16string(internal_name), PerClassUnitOf(internal_name, map_)).first;
  return found->second;
}

std::u16string_view TPerClassSpelling::Qualifier(std::u16string_view internal_name) const {
  const TReference* reference = Find(internal_name);
  return reference != nullptr && reference->Reach == TUnitScope::TReach::Qualified ? std::u16string_view(reference->Unit)
                                                                                   : std::u16string_view();
}

bool TPerClassSpelling::Reachable(std::u16string_view internal_name) const {
  const TReference* reference = Find(internal_name);
  // A class the members never named counts as reachable.
  return reference == nullptr || reference->Reach != TUnitScope::TReach::Unreachable;
}

bool TPerClassSpelling::Hides(std::u16string_view /*internal_name*/, bool class_side, std::u16string_view name,
                              std::u16string_view params) const {
  // The answer depends only on JObject's inherited routines, not on the class.
  return TInheritedRoutines::OfJObject()->HasOtherParameters(class_side, name, params);
}

}  // namespace quillon
