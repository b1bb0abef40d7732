#pragma once
// Which class a name stands for in a unit: the unit's own declarations first,
// then those of the units it uses. A member line binds the class its type
// names by these rules, so a reference must name exactly its class: plain
// where no other unit in scope declares the name, qualified with its unit
// ("Androidapi.JNI.JavaTypes.JOptional") where another does, and not at all
// where its own unit declares the name for two classes (the bridge's java
// unit and java.util.Date beside java.sql.Date).

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/text.h"

namespace quillon {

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

  TUnitScope();

  // The unit being written declares the class `internal` as "J" + `base`
  // (and "J" + `base` + "Class").
  void DeclareOwn(std::u16string_view internal, std::u16string_view base);
  // `unit`, which the unit being written uses, declares the class `internal`
  // as "J" + `base`. The java unit declares the classes of its table, and
  // only those, without being told.
  void Declare(std::u16string_view unit, std::u16string_view internal, std::u16string_view base);

  // How the class `internal`, declared by `unit` (empty: the unit being
  // written) as "J" + `base`, is reached.
  TReach Reach(std::u16string_view unit, std::u16string_view internal, std::u16string_view base) const;

 private:
  struct TDeclaration {
    std::u16string Unit;
    std::u16string Internal;
  };
  // Keyed by base and base + "Class", in any letter case: the names "J" +
  // key declared, so the "J" all of them share is left out.
  template <class Value>
  using TNames = std::unordered_map<std::u16string, Value, TFoldedHash, TFoldedEqual>;
  TNames<std::u16string> own_;  // the class declared so
  TNames<std::vector<TDeclaration>> others_;
};

}  // namespace quillon
