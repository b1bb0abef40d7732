#pragma once
// The Pascal names of the classes of a library unit (one unit for a whole
// input): unique inside the unit ignoring letter case, chosen by a written,
// deterministic rule, and computable from the class names alone, so that a
// unit that uses another library's unit can name its classes as that unit
// does without building it.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "generator/naming/inherited_routines.h"
#include "support/text.h"

namespace quillon {

// Names the bridge itself declares, which no class of a library unit may
// take (compared ignoring letter case).
inline constexpr std::u16string_view kBridgeNames[] = {u"JObject", u"JObjectClass", u"JavaSignature"};

// A class a written unit declares, as read back from its text.
struct TDeclaredClass {
  std::u16string InternalName;
  std::u16string Base;
  // What its interfaces declare, with their ancestors'; null when not read.
  std::shared_ptr<const TInheritedRoutines> Routines;
};

// Internal name -> base name, looked up by a view.
using TBaseNames = std::unordered_map<std::u16string, std::u16string, TTextHash, TTextEqual>;

// The rule, for the internal names of the classes a unit declares:
// 1. A class's base name is its simple name (after the last "/", "$" as "_");
//    its interfaces are "J" + base, "J" + base + "Class", "TJ" + base.
// 2. A top-level class whose "J" + simple name equals, ignoring letter case,
//    another declared top-level class's or a name the unit must not take
//    (`taken`: the bridge's own), or whose "J" + simple name + "Class" is
//    another class's "J" + simple name, gets the shortest package prefix that
//    makes it unique: the last package segment, then the last two, and so
//    on, joined with "_" (com/google/common/base/Function becomes
//    Jbase_Function next to JFunction). Every class of such a group gets a
//    prefix; the taken names never change.
// 3. A nested class (a "$" after the last "/") follows its outer class: the
//    outer class's base, "_", then the rest of its simple name.
// 4. A name still not unique after this (a class of the default package, or
//    Foo$Bar next to Foo_Bar) gets "_2", "_3", ... in ordinal order of the
//    internal names.
// The unit's own classes (those of its input) are named first, among
// themselves only; the classes it declares for others' sake (minimal
// declarations of classes from outside) then take names that give way to
// them. So a class keeps its name whatever the input refers to.
class TLibraryNames {
 public:
  TLibraryNames() = default;
  // `internal_names` in any order, duplicates ignored; `taken` holds full
  // Pascal names ("JFunction"), compared ignoring letter case.
  TLibraryNames(std::vector<std::u16string> internal_names, const std::vector<std::u16string>& taken);
  // The unit's own classes, then those it declares for others' sake. A
  // class `earlier` names (internal name -> base, as an earlier unit of the
  // same name gave it) keeps that name where it is still an identifier of
  // its own; the others are named by the rule around the kept names.
  TLibraryNames(std::vector<std::u16string> own, std::vector<std::u16string> others,
                const std::vector<std::u16string>& taken, const TBaseNames& earlier = {});

  // Names as a unit gave them (read from the unit as written), with the
  // routines read where they were; of two classes of one name the first
  // stands.
  static TLibraryNames Given(std::vector<TDeclaredClass> classes);
  // The same names, of the listed classes only (with their routines).
  TLibraryNames Only(const std::vector<std::u16string>& internal_names) const;

  // The routines a declared class's interfaces have, their ancestors'
  // included, for a unit with classes that derive from it; null where they
  // are not known (then only JObject's are).
  std::shared_ptr<const TInheritedRoutines> RoutinesOf(std::u16string_view internal_name) const;
  void SetRoutines(const std::u16string& internal_name, std::shared_ptr<const TInheritedRoutines> routines);

  // The base name of a declared class; empty when the class is not declared.
  std::u16string_view BaseName(std::u16string_view internal_name) const;
  bool Declares(std::u16string_view internal_name) const { return Find(internal_name) != names_.end(); }
  // True when the class's base name differs from its simple name.
  bool Renamed(std::u16string_view internal_name) const;
  // The declared classes in ordinal order of their internal names.
  const std::vector<std::u16string>& InternalNames() const { return ordered_; }

 private:
  std::vector<std::u16string> ordered_;
  TBaseNames names_;
  std::unordered_map<std::u16string, std::shared_ptr<const TInheritedRoutines>, TTextHash, TTextEqual> routines_;
  // The longest internal name declared: a longer one is not hashed to be
  // looked for (a damaged class can name one of tens of thousands of
  // characters from every member).
  std::size_t longest_ = 0;
  TBaseNames::const_iterator Find(std::u16string_view internal_name) const {
    return internal_name.size() > longest_ ? names_.end() : names_.find(internal_name);
  }
  void NoteLongest();
};

}  // namespace quillon
