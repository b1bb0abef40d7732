#include "generator/naming/unit_scope.h"

#include "generator/naming/bridge_units.h"
#include "generator/naming/java_classes.h"
#include "support/text.h"

namespace quillon {

TUnitScope::TUnitScope(std::pmr::memory_resource* memory, const TBridgeUnits* bridge)
    : own_(memory), others_(memory), bridge_(bridge), units_(memory) {
  // The roots every interface derives from: java.lang.Object, declared by
  // the bridge unit itself.
  Declare(kBridgeUnit, u"java/lang/Object", u"Object");
}

void TUnitScope::DeclareOwn(std::u16string_view internal, std::u16string_view base) {
  own_.emplace(base, TOwn{internal, own_.size()});
}

void TUnitScope::Declare(std::u16string_view unit, std::u16string_view internal, std::u16string_view base) {
  others_.emplace(base, TDeclaration{unit, internal});
  if (bridge_ != nullptr) units_.insert(unit);
}

bool TUnitScope::InScope(std::u16string_view unit) const {
  return SameText(unit, kBridgeUnit) || SameText(unit, kJavaUnit) || units_.find(unit) != units_.end();
}

template <class Value, class Visit>
void TUnitScope::ForEachNamed(const TByBase<Value>& by_base, std::u16string_view name, Visit&& visit) {
  for (auto [at, end] = by_base.equal_range(name); at != end; ++at) visit(at->second);
  // "J" + name is also the class-side name of a base that is name less "Class".
  constexpr std::u16string_view kClass = u"Class";
  if (name.size() >= kClass.size() && SameText(name.substr(name.size() - kClass.size()), kClass))
    for (auto [at, end] = by_base.equal_range(name.substr(0, name.size() - kClass.size())); at != end; ++at)
      visit(at->second);
}

TUnitScope::TReach TUnitScope::Reach(std::u16string_view unit, std::u16string_view internal,
                                     std::u16string_view base) const {
  if (unit.empty()) return TReach::Plain;  // the unit's own declarations come first
  // Only a declaration of another class under the name is in the way: the
  // same class declared by two units binds the same either way.
  const bool java_unit = SameText(unit, kJavaUnit);
  bool elsewhere = false;
  const TOwn* first_own = nullptr;
  ForEachNamed(own_, base, [&](const TOwn& own) {
    if (first_own == nullptr || own.Order < first_own->Order) first_own = &own;
  });
  if (first_own != nullptr) elsewhere = first_own->Internal != internal;

  // The java unit's own table, where its copy was not read: the name may
  // stand for another class there, or for two.
  if (bridge_ == nullptr || !bridge_->Holds(kJavaUnit)) {
    std::u16string_view table_class;
    switch (JavaUnitName(base, &table_class)) {
      case TJavaUnitName::Ambiguous:
        if (java_unit) return TReach::Unreachable;
        elsewhere = true;
        break;
      case TJavaUnitName::Declared:
        if (table_class == internal) break;
        if (java_unit) return TReach::Unreachable;
        elsewhere = true;
        break;
      case TJavaUnitName::Unknown:
        // A java.* class the unit does not declare (not public, or of a
        // package Android lacks): no name there stands for it.
        if (java_unit) return TReach::Unreachable;
        break;
    }
  }
  // The units of the bridge that were read, as far as they are in scope:
  // what they declare under the name, all of it.
  if (bridge_ != nullptr) {
    bool declared_there = false;
    bool another_there = false;
    bridge_->ForEachNamed(base, [&](const TBridgeUnits::TClass& declaration) {
      if (!InScope(declaration.Unit)) return;
      const bool its_unit = SameText(declaration.Unit, unit);
      if (declaration.Internal == internal) {
        if (its_unit && SameText(declaration.Base, base)) declared_there = true;
        return;
      }
      if (its_unit) another_there = true;
      elsewhere = true;
    });
    if (another_there || (bridge_->Holds(unit) && !declared_there)) return TReach::Unreachable;
  }
  bool two_in_its_unit = false;
  ForEachNamed(others_, base, [&](const TDeclaration& declaration) {
    if (declaration.Internal == internal) return;
    // What a unit that was read declares was weighed above.
    if (bridge_ != nullptr && bridge_->Holds(declaration.Unit)) return;
    if (SameText(declaration.Unit, unit)) two_in_its_unit = true;
    elsewhere = true;
  });
  if (two_in_its_unit) return TReach::Unreachable;  // its unit declares two of them
  return elsewhere ? TReach::Qualified : TReach::Plain;
}

}  // namespace quillon
