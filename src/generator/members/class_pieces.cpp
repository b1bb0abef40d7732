#include "generator/members/class_pieces.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "classfile/access_flags.h"
#include "generator/members/class_naming.h"
#include "generator/members/member_rules.h"
#include "generator/members/source_line.h"
#include "generator/members/unit_budget.h"
#include "generator/naming/unit_map.h"
#include "generator/types/descriptor.h"
#include "generator/types/pascal_text.h"
#include "generator/types/type_mapping.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::u16string_view kVoid = u"void";

std::u16string_view MemberQualifier(TFieldTag tag, std::u16string_view return_type) {
  switch (tag) {
    case tfField: return u"property";
    case tfInterface: return u"interface";
    default: return return_type == kVoid ? u"procedure" : u"function";
  }
}

// The source name of each parameter, by its place in the descriptor: the
// local-variable row of its slot (a row lines up only by its slot: an inner
// class's constructor and a suspending function have parameters the table
// does not name), else the name a MethodParameters attribute gives it.
class TSourceNames {
 public:
  explicit TSourceNames(const TClassDigest::TMember& item) : item_(item) {
    // A long table is looked up by slot rather than walked per parameter: a
    // damaged method can have tens of thousands of both.
    if (item.Parameters.size() > 16)
      for (const TClassDigest::TParameter& row : item.Parameters) by_slot_.try_emplace(row.Slot, row.Name);
  }
  // False when the class file names no parameter of the member.
  bool Any() const { return !item_.Parameters.empty() || !item_.DeclaredParameterNames.empty(); }

  std::u16string_view Of(const TDescriptorParameter& parameter, std::size_t index) const {
    if (!by_slot_.empty()) {
      if (const auto found = by_slot_.find(parameter.Slot); found != by_slot_.end()) return found->second;
    } else {
      for (const TClassDigest::TParameter& row : item_.Parameters)
        if (row.Slot == parameter.Slot) return row.Name;
    }
    if (index < item_.DeclaredParameterNames.size()) return item_.DeclaredParameterNames[index];
    return {};
  }

 private:
  const TClassDigest::TMember& item_;
  std::unordered_map<std::uint32_t, std::u16string_view> by_slot_;  // the first row of each slot
};

// The units one member's line refers to, in order, each once in any letter
// case: views of the spelling's names (or of the few a damaged type makes),
// so that a member's units cost no copies until they join the unit's list.
class TMemberUnits {
 public:
  explicit TMemberUnits(const TClassSpelling& spelling) : spelling_(spelling) {}

  void Clear() {
    units_.Clear();
    made_.clear();
  }
  // What TSourceLine::AddUses would add for the type.
  void Add(const TJavaType& type) {
    std::u16string made;
    std::optional<std::u16string_view> unit = JavaTypeToUnit(type, &spelling_, made);
    if (!unit || units_.Contains(*unit)) return;
    if (!made.empty() && unit->data() == made.data()) unit = made_.emplace_back(std::move(made));
    units_.Add(*unit);
  }
  TUnitNames<std::u16string_view>::const_iterator begin() const { return units_.begin(); }
  TUnitNames<std::u16string_view>::const_iterator end() const { return units_.end(); }

 private:
  const TClassSpelling& spelling_;
  TUnitNames<std::u16string_view> units_;
  std::deque<std::u16string> made_;  // the names the views of units_ may look at
};

// One line per member of the digest, in its order. A member whose name,
// types or units are no Pascal names is left out whole, uses included: the
// bridge could not call it by that name, and its text would break the unit.
// A member that refers to a class no name in the unit stands for is kept as
// a line written as a comment, with the reason.
void CollectMembers(const TClassDigest& cls, const std::u16string& simple_name, TUsesListOfUnits& uses,
                    std::vector<TSourceLine>& members, const TClassSpelling* spelling) {
  TUnitBudget budget;
  TMemberUnits member_uses(*spelling);
  // Units of classes that only arrays name: in the uses clause after the
  // others, which keep their places.
  TUsesListOfUnits element_uses;
  std::unordered_set<std::u16string_view> element_classes;  // those element_uses has the unit of
  std::optional<TDescriptor> last_descriptor;
  std::u16string returns;
  std::uint32_t last_first_slot = 0;
  for (const TClassDigest::TMember& item : cls.Members) {
    const bool constructor = item.Name == u"<init>";
    const std::uint32_t first_slot = (item.Access & ACC_STATIC) != 0 ? 0 : 1;
    // The descriptor the member before used too is not read again: a
    // damaged class can give all its members one of tens of thousands of
    // parameters.
    if (!last_descriptor || last_descriptor->Text().data() != item.Descriptor.data() ||
        last_descriptor->Text().size() != item.Descriptor.size() || last_first_slot != first_slot) {
      last_descriptor.emplace(item.Descriptor, first_slot);
      last_first_slot = first_slot;
    }
    const TDescriptor& descriptor = *last_descriptor;
    // ": " and the type: the line's result as it is written.
    returns.assign(u": ");
    if (constructor) {
      returns.push_back(u'J');
      returns.append(simple_name);
    } else {
      AppendJavaTypeToPascal(returns, descriptor.Result(), spelling);
    }
    const std::u16string_view return_type = std::u16string_view(returns).substr(2);
    // A member with a type that is no Pascal type is left out whatever its
    // parameters; leaving it before they are spelled keeps a damaged class,
    // whose members all name one huge type or name, from costing their
    // whole text.
    if (return_type != kVoid && !IsPascalTypeName(return_type)) continue;
    // So is one whose name is no identifier; a field's accessors add "_Get"
    // and "_Set" to its name.
    const std::u16string_view member_name = constructor ? std::u16string_view(u"init") : item.Name;
    if (!IsPascalIdentifier(member_name) || (item.Tag == tfField && member_name.size() + 4 > kMaxPascalName)) continue;

    TSourceLine& line = members.emplace_back();
    member_uses.Clear();
    line.SetSpelling(spelling);
    line.SetConstructor(constructor);
    if (!constructor)
      if (const std::optional<TJavaType> type = descriptor.UsesType()) member_uses.Add(*type);
    line.SetAccess(item.Access);
    line.SetQualifier(MemberQualifier(item.Tag, return_type));
    line.SetNameView(member_name);
    if (return_type != kVoid) line.SetReturns(returns);

    // Types come from the descriptor, names from the class file where it
    // gives them. A "$" (javac's this$0 of an inner class constructor)
    // cannot stand in a Pascal identifier; the bridge ignores parameter
    // names, so "_" takes its place, as in class names. A name that is still
    // no identifier (Kotlin's "$i$a$-let"), or that an earlier parameter has
    // in some letter case, gives way to the one the descriptor rule gives.
    const bool named_by_table = !item.Parameters.empty();
    const TSourceNames source_names(item);
    std::u16string param_name;
    std::u16string type;
    bool pascal_types = true;
    const std::span<const TDescriptorParameter> parameters = descriptor.Parameters();
    line.ReserveParams(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const TDescriptorParameter& parameter = parameters[i];
      type.clear();
      AppendJavaTypeToPascal(type, parameter.Type, spelling);
      if (type.empty()) continue;
      if (!IsPascalTypeName(type)) {
        pascal_types = false;
        break;
      }
      if (!source_names.Any()) {
        // Every name derived: each ends in its own position, so none can
        // meet another.
        param_name.clear();
        TSourceLine::AppendDerivedParamName(param_name, type, parameter.Position);
      } else {
        param_name.assign(source_names.Of(parameter, i));
        ReplaceAll(param_name, u'$', u'_');
        if (!IsPascalIdentifier(param_name) || line.HasParamNamed(param_name)) {
          param_name.clear();
          TSourceLine::AppendDerivedParamName(param_name, type, parameter.Position);
          while (line.HasParamNamed(param_name)) param_name.push_back(u'_');
        }
      }
      // Charged parameter by parameter: a type spelled from thousands of "["
      // is eleven times as long, and a damaged descriptor can repeat it
      // thousands of times.
      budget.Charge(param_name.size() + type.size());
      // Names are unique in any letter case here, and types never empty.
      line.AddNewParam(param_name, type);
      // A parameter named by the table takes the unit of its class or of
      // its array's elements, one named after its type only that of a class.
      if (named_by_table || parameter.Type.Dimensions == 0) member_uses.Add(parameter.Type);
    }
    if (!pascal_types) {
      members.pop_back();
      continue;
    }
    line.SetDescriptorText(item.Descriptor);
    if (item.Deprecated && item.Tag == tfMethod) line.AddConvention(u"deprecated");
    // What this member's line (and its accessors') will hold, within a
    // small factor.
    budget.Charge(line.Name().size() + line.Returns().size() + line.Descriptor().size() +
                  line.ParamStringSize());

    // The name, the result and every parameter type were checked above; a
    // property has a type.
    const bool pascal = !(item.Tag == tfField && return_type == kVoid) &&
                        std::all_of(member_uses.begin(), member_uses.end(),
                                    [](std::u16string_view unit) { return IsPascalUnitName(unit); });
    if (!pascal) {
      members.pop_back();
      continue;
    }
    line.SetUsesList(&uses);
    for (const std::u16string_view unit : member_uses)
      if (!uses.Contains(unit)) uses.Add(std::u16string(unit));
    if (spelling != nullptr) {
      descriptor.ForEachClass([&](std::u16string_view internal) {
        if (!spelling->Reachable(internal) && line.LeftOut().empty()) {
          line.SetLeftOut(u"no name in this unit stands for " + std::u16string(internal) + u" alone");
        }
        if (!element_classes.insert(internal).second) return;
        TJavaType element;
        element.Kind = TJavaType::TKind::Class;
        element.Text = internal;
        TSourceLine::AddUses(element, &element_uses, spelling);
      });
    }
  }
  for (const std::u16string& unit : element_uses)
    if (!uses.Contains(unit) && IsPascalUnitName(unit)) uses.Add(unit);
}

}  // namespace

namespace {

// `renames`: the spelling is a library unit's, which may give the class a
// base name other than its simple name.
TClassPieces BuildPieces(const TClassDigest& digest, const TClassSpelling& spelling, bool renames) {
  TClassPieces pieces;
  pieces.InternalName = digest.InternalName;
  pieces.UnitName = DottedClassName(digest.InternalName);
  pieces.SimpleName = SimpleClassName(digest.InternalName);
  if (renames) {
    std::u16string base = spelling.BaseName(digest.InternalName);
    pieces.Renamed = base != pieces.SimpleName;
    pieces.SimpleName = std::move(base);
  }
  pieces.Uses = {u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes"};

  // A line per member, and up to two accessors per field: room for no more,
  // as a line is large and a class has far more methods than fields.
  std::vector<TSourceLine> members;
  const auto fields = std::count_if(digest.Members.begin(), digest.Members.end(),
                                    [](const TClassDigest::TMember& member) { return member.Tag == tfField; });
  members.reserve(digest.Members.size() + 2 * static_cast<std::size_t>(fields));
  CollectMembers(digest, pieces.SimpleName, pieces.Uses, members, &spelling);
  if (const std::u16string_view parent = spelling.ParentOf(digest.InternalName); !parent.empty()) {
    TJavaType type;
    type.Kind = TJavaType::TKind::Class;
    type.Text = parent;
    AppendJavaTypeToPascal(pieces.Parent, type, &spelling);
    TSourceLine::AddUses(type, &pieces.Uses, &spelling);
  }
  AppendInterfaceMembers(members, pieces.ClassSideMembers, pieces.InstanceMembers,
                         [&](bool class_side, std::u16string_view name, std::u16string_view params) {
                           return spelling.Hides(digest.InternalName, class_side, name, params);
                         });
  // Every constant line repeats the class name: a long one times many
  // constants.
  TUnitBudget budget;
  for (const TClassDigest::TConstant& constant : digest.Constants)
    budget.Charge(8 + pieces.SimpleName.size() + constant.Name.size() + constant.Value.size());
  pieces.Constants = digest.Constants;
  return pieces;
}

}  // namespace

TClassPieces BuildClassPieces(const TClassDigest& digest, const TClassSpelling* spelling, const TUnitMap* map) {
  if (spelling != nullptr) return BuildPieces(digest, *spelling, true);
  // A unit of one class names the classes its members refer to by its own
  // scope. Made in place, not in an optional: that would clear its 8 KiB
  // arena for every class.
  const TPerClassSpelling per_class(digest, map != nullptr ? *map : TUnitMap::Bridge());
  return BuildPieces(digest, per_class, false);
}

}  // namespace quillon
