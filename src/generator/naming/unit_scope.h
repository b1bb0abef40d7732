#pragma once
// Which class a name stands for in a unit: the unit's own declarations first,
// then those of the units it uses. A member line binds the class its type
// names by these rules, so a reference must name exactly its class: plain
// where no other unit in scope declares the name, qualified with its unit
// ("Androidapi.JNI.JavaTypes.JOptional") where another does, and not at all
// where its own unit declares the name for two classes (the bridge's java
// unit and java.util.Date beside java.sql.Date). Where the user's copy of the
// bridge was read, its units say what they declare instead of the java unit's
// table.

#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "support/text.h"

namespace quillon {

class TBridgeUnits;

// The bridge's units every generated unit uses.
inline constexpr std::u16string_view kBridgeUnit = u"AndroidAPI.JNIBridge";
inline constexpr std::u16string_view kJavaUnit = u"Androidapi.JNI.JavaTypes";

class TUnitScope {
 public:
  enum class TReach {
    Plain,        // "J" + base names the class
    Qualified,    // unit + "." + "J" + base does
    Unreachable,  // no name in the unit stands for the class alone
  };

  // `memory` holds the declarations (a scope made for one class can take
  // them from a block that goes with it). `bridge`, when given, is what the
  // user's copy of the bridge declares; it must outlive the scope.
  explicit TUnitScope(std::pmr::memory_resource* memory = std::pmr::get_default_resource(),
                      const TBridgeUnits* bridge = nullptr);

  // The unit being written declares the class `internal` as "J" + `base`
  // (and "J" + `base` + "Class").
  void DeclareOwn(std::u16string_view internal, std::u16string_view base);
  // `unit`, which the unit being written uses, declares the class `internal`
  // as "J" + `base`. The java unit declares the classes of its table, and
  // only those, without being told; a unit of the bridge that was read
  // declares what it was read to declare, and only that.
  // Both keep `internal` and `unit` as views: their texts must outlive the
  // scope (a scope is made, asked and dropped while its declarations stand).
  void Declare(std::u16string_view unit, std::u16string_view internal, std::u16string_view base);

  // How the class `internal`, declared by `unit` (empty: the unit being
  // written) as "J" + `base`, is reached.
  TReach Reach(std::u16string_view unit, std::u16string_view internal, std::u16string_view base) const;

 private:
  // Each declaration under its base, in any letter case: "J" + base is the
  // name it declares, and "J" + base + "Class" is found through the base too.
  template <class Value>
  using TByBase = std::pmr::unordered_multimap<std::pmr::u16string, Value, TFoldedHash, TFoldedEqual>;
  struct TOwn {
    std::u16string_view Internal;
    std::size_t Order;  // of two own classes under one name, the first counts
  };
  struct TDeclaration {
    std::u16string_view Unit;
    std::u16string_view Internal;
  };
  // Calls visit for every declaration of `by_base` that declares "J" + name.
  template <class Value, class Visit>
  static void ForEachNamed(const TByBase<Value>& by_base, std::u16string_view name, Visit&& visit);

  // Whether `unit` is in the uses clause: the bridge's two units, and those
  // of the declarations made.
  bool InScope(std::u16string_view unit) const;

  TByBase<TOwn> own_;
  TByBase<TDeclaration> others_;
  const TBridgeUnits* bridge_;
  // The units of the declarations, kept only where the bridge was read.
  std::pmr::unordered_set<std::u16string_view, TFoldedHash, TFoldedEqual> units_;
};

}  // namespace quillon
