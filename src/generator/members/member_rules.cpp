#include "generator/members/member_rules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "classfile/access_flags.h"
#include "generator/members/unit_lines.h"
#include "generator/naming/inherited_routines.h"
#include "generator/types/pascal_text.h"
#include "support/codepage.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::u16string_view kProperty = u"property";
constexpr std::u16string_view kFunction = u"function";

// Names of member lines, in any letter case.
using TNameSet = std::pmr::unordered_set<std::u16string_view, TFoldedHash, TFoldedEqual>;
constexpr std::u16string_view kInit = u"init";

// A public field gets a "_Get" function, and a "_Set" procedure too when its
// flags are exactly public; the property line reads and writes through them.
// `owner` gets, for every member, the position of the property an accessor
// serves (kNoOwner for the others).
constexpr std::size_t kNoOwner = static_cast<std::size_t>(-1);

void AddAccessors(std::vector<TSourceLine>& members, std::vector<std::size_t>& owner) {
  owner.assign(members.size(), kNoOwner);
  for (std::size_t i = members.size(); i-- > 0;) {
    if (members[i].Qualifier() != kProperty || !members[i].isPublic()) continue;
    const std::uint16_t access = members[i].Access();
    const std::u16string name(members[i].Name());
    const std::u16string returns = members[i].Returns();

    // Copied before the line is added: adding may move the field's line.
    const std::u16string left_out = members[i].LeftOut();
    TSourceLine& getter = members.emplace_back();
    getter.SetLeftOut(left_out);
    getter.SetAccess(access);
    getter.SetQualifier(kFunction);
    getter.SetName(u"_Get" + name);
    getter.SetReturns(returns);
    members[i].SetGetter(std::u16string(getter.Name()));
    owner.push_back(i);

    if (access == ACC_PUBLIC) {
      TSourceLine& setter = members.emplace_back();
      setter.SetLeftOut(left_out);
      setter.SetAccess(access);
      setter.SetQualifier(u"procedure");
      setter.SetName(u"_Set" + name);
      setter.AddParam(u"Value", returns);
      members[i].SetSetter(std::u16string(setter.Name()));
      owner.push_back(i);
    }
  }
}

// Which interface a member is written in.
enum class TSide { None, ClassSide, Instance };

TSide SideOf(const TSourceLine& member) {
  if (!member.isPublic()) return TSide::None;
  return member.isStatic() || member.Constructor() ? TSide::ClassSide : TSide::Instance;
}

// The bridge takes a class-side function named init for a constructor: a
// static method of that name would call one instead.
void LeaveOutStaticInit(std::vector<TSourceLine>& members) {
  for (TSourceLine& member : members) {
    if (member.Qualifier() == kProperty || member.Constructor() || !member.isStatic() || !member.LeftOut().empty())
      continue;
    if (member.Name() == kInit)
      member.SetLeftOut(u"a static method named init would be called as a constructor");
  }
}

// The bridge reads "_Get<F>" and "_Set<F>" as the accessors of the field F,
// on the class side of a static one: a method of such a name would call no
// method, whatever its parameters.
void LeaveOutAccessorNames(std::vector<TSourceLine>& members) {
  for (TSourceLine& member : members) {
    if (member.Qualifier() == kProperty || member.Constructor() || !member.LeftOut().empty()) continue;
    const std::u16string_view name = member.Name();
    if (IsFieldAccessorName(name))
      member.SetLeftOut(u"the bridge would read " + std::u16string(name) + u" as the accessor of field " +
                        std::u16string(name.substr(4)));
  }
}

// Pascal ignores letter case, so within one interface a property may not
// share its name with a method or another property. A property whose name a
// method of its interface also has becomes "<name>_Field" (its accessors
// keep the field's name, which is what the bridge reads). A property whose
// name an earlier property of its interface has is left out with its
// accessors: renamed, its accessors would still clash with the earlier
// one's, and the later would silently read the earlier field.
void ResolvePropertyClashes(std::vector<TSourceLine>& members, const std::vector<std::size_t>& owner,
                            std::vector<bool>& dropped, std::pmr::memory_resource& arena) {
  for (TSide side : {TSide::ClassSide, TSide::Instance}) {
    // Names of lines that stay where they are while the sets are used: only
    // properties are renamed, and a property's name enters its set after.
    TNameSet routines(&arena);
    TNameSet properties(&arena);
    for (const TSourceLine& member : members)
      if (member.Qualifier() != kProperty && SideOf(member) == side && member.LeftOut().empty())
        routines.insert(member.Name());
    for (std::size_t i = 0; i < members.size(); ++i) {
      TSourceLine& member = members[i];
      if (member.Qualifier() != kProperty || SideOf(member) != side || !member.LeftOut().empty()) continue;
      if (routines.contains(member.Name())) member.SetName(std::u16string(member.Name()) + u"_Field");
      if (routines.contains(member.Name()) || !properties.insert(member.Name()).second) {
        dropped[i] = true;
        for (std::size_t j = 0; j < members.size(); ++j)
          if (owner[j] == i) dropped[j] = true;
      }
    }
  }
}

// A name shared by two non-property members of any access, on either side,
// makes each of them an overload. So do names of one interface's routines
// that differ only in letter case, which Pascal takes as one name. Of
// routines of one interface with one name and the same parameter types,
// Pascal can declare only one: the first in written order stays, the others
// are written as comments. `overload` and `commented` come in all false.
void MarkOverloads(const std::vector<TSourceLine>& members, const std::vector<std::size_t>& order,
                   const std::vector<bool>& dropped, std::vector<bool>& overload, std::vector<bool>& commented,
                   std::pmr::memory_resource& arena) {
  // Each routine's name is looked up once: its count, by member.
  std::pmr::unordered_map<std::u16string_view, int> routine_names(&arena);
  std::pmr::vector<const int*> name_count(members.size(), nullptr, &arena);
  for (std::size_t i = 0; i < members.size(); ++i)
    if (members[i].Qualifier() != kProperty) name_count[i] = &++routine_names[members[i].Name()];
  for (TSide side : {TSide::ClassSide, TSide::Instance}) {
    // Name, in any letter case -> its first spelling.
    std::pmr::unordered_map<std::u16string_view, std::u16string_view, TFoldedHash, TFoldedEqual> spelling(&arena);
    TNameSet case_clashes(&arena);
    std::pmr::unordered_set<std::pmr::u16string> signatures(&arena);
    std::u16string signature;
    for (std::size_t i : order) {
      const TSourceLine& member = members[i];
      if (dropped[i] || member.Qualifier() == kProperty || SideOf(member) != side || !member.LeftOut().empty())
        continue;
      const auto [it, added] = spelling.emplace(member.Name(), member.Name());
      if (!added && it->second != member.Name()) case_clashes.insert(member.Name());
      signature.assign(member.Name());
      for (char16_t& c : signature) c = FoldCase(c);
      signature.push_back(u'(');
      member.AppendParamTypesKey(signature);
      commented[i] = !signatures.emplace(std::u16string_view(signature)).second;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      const TSourceLine& member = members[i];
      if (member.Qualifier() == kProperty) continue;
      overload[i] = overload[i] || *name_count[i] > 1 ||
                    (SideOf(member) == side && case_clashes.contains(member.Name()));
    }
  }
}

}  // namespace

bool IsFieldAccessorName(std::u16string_view name) {
  if (name.size() <= 4 || name[0] != u'_' || FoldCase(name[2]) != u'e' || FoldCase(name[3]) != u't') return false;
  const char16_t first = FoldCase(name[1]);
  return first == u'g' || first == u's';
}

void AppendInterfaceMembers(
    std::vector<TSourceLine>& members, std::string& class_side, std::string& instance,
    const std::function<bool(bool, std::u16string_view, std::u16string_view)>& hides) {
  LeaveOutStaticInit(members);
  // Before the accessors of fields are added: those are the bridge's reading.
  LeaveOutAccessorNames(members);
  std::vector<std::size_t> owner;
  AddAccessors(members, owner);
  std::vector<bool> dropped(members.size(), false);
  // The sets and maps of the checks below live for this call only: their
  // nodes come from one block, given back whole, and a class's usual few
  // dozen members need no heap block for them at all.
  std::array<std::byte, 16384> arena_start;
  std::pmr::monotonic_buffer_resource arena(arena_start.data(), arena_start.size());
  ResolvePropertyClashes(members, owner, dropped, arena);

  // The first rendering escapes reserved names and adds "cdecl"; what it
  // gives is the sort key, and the written line unless "overload" follows.
  // The lines are rendered one after another into one text, in UTF-16: they
  // are ordered by their characters, which the code page's bytes do not keep.
  std::u16string rendered_text;
  rendered_text.reserve(members.size() * 128);
  std::vector<std::size_t> rendered_end(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    members[i].AppendLine(rendered_text);
    rendered_end[i] = rendered_text.size();
  }
  const auto rendered = [&](std::size_t i) {
    const std::size_t start = i == 0 ? 0 : rendered_end[i - 1];
    return std::u16string_view(rendered_text).substr(start, rendered_end[i] - start);
  };
  // Ordinal order of the rendered lines: functions, then procedures, then
  // properties, each by name. Every line ends with its descriptor and flags,
  // so only lines of identical text can tie, and their order cannot show.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return CompareText(rendered(a), rendered(b)) < 0; });

  std::vector<bool> overload(members.size(), false);
  std::vector<bool> commented(members.size(), false);
  MarkOverloads(members, order, dropped, overload, commented, arena);
  // A routine that would hide one of an ancestor's interface: marked, both
  // stay callable. An accessor takes its field's parameters: none for the
  // getter, the field's value for the setter.
  std::u16string params;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const TSourceLine& member = members[i];
    const TSide side = SideOf(member);
    if (member.Qualifier() == kProperty || side == TSide::None) continue;
    if (owner[i] == kNoOwner) {
      params.assign(DescriptorParams(member.Descriptor()));
    } else {
      params.assign(u"(");
      if (member.Qualifier() != kFunction) params.append(members[owner[i]].Descriptor());
      params.push_back(u')');
    }
    if (hides(side == TSide::ClassSide, member.Name(), params)) overload[i] = true;
  }

  std::u16string again;  // a line rendered again with "overload"
  for (std::size_t i : order) {
    TSourceLine& member = members[i];
    const TSide side = SideOf(member);
    if (dropped[i] || side == TSide::None) continue;
    std::string& out = side == TSide::ClassSide ? class_side : instance;
    const std::size_t start = out.size();
    if (overload[i]) {
      member.AddConvention(u"overload");
      again.clear();
      member.AppendLine(again);
      AppendTextToAnsi(out, again);
    } else {
      AppendTextToAnsi(out, rendered(i));
    }
    // The commented line keeps the whole declaration, for the reader; it is
    // one line without control characters, so the comment ends with it.
    if (commented[i] || !member.LeftOut().empty()) out.insert(start + 4, "// ");
    if (!member.LeftOut().empty()) {
      out.append(" (left out: ");
      AppendPascalCommentText(out, member.LeftOut());
      out.push_back(')');
    }
    EndLine(out);
  }
}

}  // namespace quillon
