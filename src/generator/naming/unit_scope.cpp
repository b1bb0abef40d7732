#include "generator/naming/unit_scope.h"

#include "generator/naming/java_classes.h"
#include "support/text.h"

namespace quillon {

TUnitScope::TUnitScope(std::pmr::memory_resource* memory) : own_(memory), others_(memory) {
  // The roots every interface derives from: java.lang.Object, declared by
  // the bridge unit itself.
  Declare(kBridgeUnit, u"java/lang/Object", u"Object");
}

void TUnitScope::DeclareOwn(std::u16string_view internal, std::u16string_view base) {
  own_.emplace(base, TOwn{internal, own_.size()});
}

void TUnitScope::Declare(std::u16string_view unit, std::u16string_view internal, std::u16string_view base) {
  others_.emplace(base, TDeclaration{unit, internal});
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

  // The java unit's own table: the name may stand for another class there,
  // or for two.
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
  bool two_in_its_unit = false;
  ForEachNamed(others_, base, [&](const TDeclaration& declaration) {
    if (declaration.Internal == internal) return;
    if (SameText(declaration.Unit, unit)) two_in_its_unit = true;
    elsewhere = true;
  });
  if (two_in_its_unit) return TReach::Unreachable;  // its unit declares two of them
  return elsewhere ? TReach::Qualified : TReach::Plain;
}

}  // namespace quillon
