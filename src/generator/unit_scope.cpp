#include "generator/unit_scope.h"

#include "generator/java_classes.h"
#include "support/text.h"

namespace quillon {

TUnitScope::TUnitScope() {
  // The roots every interface derives from: java.lang.Object, declared by
  // the bridge unit itself.
  Declare(kBridgeUnit, u"java/lang/Object", u"Object");
}

void TUnitScope::DeclareOwn(std::u16string_view internal, std::u16string_view base) {
  std::u16string name(base);
  own_.emplace(name, internal);
  name.append(u"Class");
  own_.emplace(std::move(name), internal);
}

void TUnitScope::Declare(std::u16string_view unit, std::u16string_view internal, std::u16string_view base) {
  std::u16string name(base);
  for (const bool class_side : {false, true}) {
    if (class_side) name.append(u"Class");
    std::vector<TDeclaration>& declarations = others_[name];
    bool known = false;
    for (const TDeclaration& declaration : declarations)
      known = known || (declaration.Internal == internal && SameText(declaration.Unit, unit));
    if (!known) declarations.push_back({std::u16string(unit), std::u16string(internal)});
  }
}

TUnitScope::TReach TUnitScope::Reach(std::u16string_view unit, std::u16string_view internal,
                                     std::u16string_view base) const {
  if (unit.empty()) return TReach::Plain;  // the unit's own declarations come first
  // Only a declaration of another class under the name is in the way: the
  // same class declared by two units binds the same either way.
  const bool java_unit = SameText(unit, kJavaUnit);
  bool elsewhere = false;
  if (const auto found = own_.find(base); found != own_.end()) elsewhere = found->second != internal;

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
  if (const auto found = others_.find(base); found != others_.end()) {
    for (const TDeclaration& declaration : found->second) {
      if (declaration.Internal == internal) continue;
      if (SameText(declaration.Unit, unit)) return TReach::Unreachable;  // its unit declares two of them
      elsewhere = true;
    }
  }
  return elsewhere ? TReach::Qualified : TReach::Plain;
}

}  // namespace quillon
