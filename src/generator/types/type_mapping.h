#pragma once
// How the Android JNI bridge spells Java types: primitive Pascal types,
// TJavaArray<...> for arrays, "J" + simple class name for classes, and which
// bridge unit declares a referenced class. Pure functions of their arguments;
// none of them raises, whatever the shape of the descriptor.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "generator/types/descriptor.h"

namespace quillon {

struct TPackageUnit {
  std::u16string_view Prefix;  // of the dotted class name
  std::u16string_view Unit;
};

// Searched in this order; the first row whose prefix starts the dotted class
// name wins. The rows are prefixes, so "android.view.View" also takes
// android.view.ViewGroup.
inline constexpr std::array<TPackageUnit, 10> PackageUnits = {{
    {u"android.os.", u"Androidapi.JNI.os"},
    {u"android.util.AttributeSet", u"Androidapi.JNI.Util"},
    {u"android.util.Property", u"Androidapi.JNI.Util"},
    {u"android.view.KeyEvent", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.view.View", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.content.Context", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.content.pm.PackageManager", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.content.res.Resources", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.location.Criteria", u"Androidapi.JNI.Location"},
    {u"java.", u"Androidapi.JNI.JavaTypes"},
}};

// The bridge's unit for the classes of an android package, for the --map
// that a run suggests when it declares such a class without members; the
// longest prefix that starts the dotted class name wins.
inline constexpr std::array<TPackageUnit, 15> BridgeUnitSuggestions = {{
    {u"android.app.", u"Androidapi.JNI.App"},
    {u"android.content.", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.graphics.", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.hardware.", u"Androidapi.JNI.Hardware"},
    {u"android.location.", u"Androidapi.JNI.Location"},
    {u"android.media.", u"Androidapi.JNI.Media"},
    {u"android.net.", u"Androidapi.JNI.Net"},
    {u"android.os.", u"Androidapi.JNI.os"},
    {u"android.provider.", u"Androidapi.JNI.Provider"},
    {u"android.telephony.", u"Androidapi.JNI.Telephony"},
    {u"android.text.", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.util.", u"Androidapi.JNI.Util"},
    {u"android.view.", u"Androidapi.JNI.GraphicsContentViewText"},
    {u"android.webkit.", u"Androidapi.JNI.Webkit"},
    {u"android.widget.", u"Androidapi.JNI.Widget"},
}};

// How a unit spells the classes its members refer to. Where none is given
// (nullptr), the per-class rule holds: "J" + simple name, declared in the unit
// JavaTypeToUnit names. A unit that knows its scope gives its own.
class TClassSpelling {
 public:
  virtual ~TClassSpelling() = default;
  // The name after "J" for the class of this internal name.
  virtual std::u16string BaseName(std::u16string_view internal_name) const = 0;
  // The same, appended (spelling a member line asks for it per type).
  virtual void AppendBaseName(std::u16string& out, std::u16string_view internal_name) const {
    out.append(BaseName(internal_name));
  }
  // The unit that declares the class (a unit of the bridge's package table
  // included); std::nullopt when the unit being written declares it. The
  // text lives as long as the spelling.
  virtual std::optional<std::u16string_view> UnitOf(std::u16string_view internal_name) const = 0;
  // The unit written before "J" + BaseName ("Androidapi.JNI.JavaTypes.JOptional")
  // because the plain name stands for another class in the unit being
  // written; empty when it does not.
  virtual std::u16string_view Qualifier(std::u16string_view /*internal_name*/) const { return {}; }
  // False when no name in the unit being written stands for the class alone:
  // a member that refers to it cannot be declared.
  virtual bool Reachable(std::u16string_view /*internal_name*/) const { return true; }
  // The class whose interfaces the class's own derive from (its superclass,
  // or an interface's first super-interface) where a unit in scope declares
  // it; empty for JObject and JObjectClass.
  virtual std::u16string_view ParentOf(std::u16string_view /*internal_name*/) const { return {}; }
  // True when the class's routine of this name and parameters (the
  // parameter part of its Java descriptor, "(...)") on that side (the class
  // side, or the instance side) must be marked overload, or it would hide a
  // routine of an ancestor's interface: an ancestor the unit declares has a
  // routine of the name, or one outside the unit (a used unit's, the
  // bridge's JObject) has one of the name with other parameters.
  virtual bool Hides(std::u16string_view /*internal_name*/, bool /*class_side*/, std::u16string_view /*name*/,
                     std::u16string_view /*params*/) const {
    return false;
  }
};

// The Pascal type of a type: its primitive's Pascal type, "J" + simple class
// name for a class (with a spelling, "J" + its BaseName, after its Qualifier
// and a "." when it has one), nested in
// TJavaArray<...> once per dimension, and "void" for Void. A Malformed type
// takes the class rule on its raw text: "J" + the text after the last "/" (or
// after the first character, without a "/"), less its last character, "$" as
// "_"; nothing when that leaves nothing ("X" and "V" give "", "Xabc;" gives
// "Jabc", "Ljava/lang/String" gives "JStrin").
void AppendJavaTypeToPascal(std::u16string& out, const TJavaType& type, const TClassSpelling* spelling = nullptr);
std::u16string JavaTypeToPascal(const TJavaType& type, const TClassSpelling* spelling = nullptr);
// The Pascal type of one field descriptor, read by ParseFieldType.
std::u16string JavaTypeToPascal(std::u16string_view descriptor, const TClassSpelling* spelling = nullptr);

// The type of a member: "void", or the Pascal type of its Result.
std::u16string JavaReturnType(const TDescriptor& descriptor, const TClassSpelling* spelling = nullptr);
std::u16string JavaReturnType(std::u16string_view descriptor, const TClassSpelling* spelling = nullptr);

// The unit that declares the class a type names. std::nullopt means "no
// unit": a primitive, void, or an array of more than one dimension (only one
// "[" is looked through). A class that no row of PackageUnits takes gives its
// own dotted name, the name of the unit generated for it; with a spelling,
// the spelling's UnitOf decides instead. A Malformed type that starts with
// "L" is taken as a class whose name lies between its first and its last
// character (no spelling asked): "L" alone gives the empty name.
std::optional<std::u16string> JavaTypeToUnit(const TJavaType& type, const TClassSpelling* spelling = nullptr);
// The same without a copy: a view of the spelling's text or of the bridge's
// table, or of `made`, which receives a name made on the spot.
std::optional<std::u16string_view> JavaTypeToUnit(const TJavaType& type, const TClassSpelling* spelling,
                                                  std::u16string& made);
// The unit of the type a descriptor's uses reading gives (ParseUsesType):
// a method's result, not its parameters.
std::optional<std::u16string> JavaTypeToUnit(std::u16string_view descriptor,
                                             const TClassSpelling* spelling = nullptr);

// The internal name with "$" as "_", after the last "/": the base of the
// bridge names "J" + name, "J" + name + "Class", "TJ" + name.
std::u16string SimpleClassName(std::u16string_view internal_name);
void AppendSimpleClassName(std::u16string& out, std::u16string_view internal_name);

// The internal name with "/" as "." and "$" as "_": the name of the unit made
// for the class, and of its file.
std::u16string DottedClassName(std::u16string_view internal_name);
void AppendDottedClassName(std::u16string& out, std::u16string_view internal_name);

}  // namespace quillon
