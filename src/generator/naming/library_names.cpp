#include "generator/naming/library_names.h"

#include <algorithm>
#include <map>

#include "generator/types/pascal_text.h"
#include "generator/types/type_mapping.h"
#include "support/format.h"
#include "support/text.h"

namespace quillon {

namespace {

// The package segments of an internal name, outermost first.
std::vector<std::u16string_view> PackageSegments(std::u16string_view internal_name) {
  std::vector<std::u16string_view> segments;
  const std::size_t slash = internal_name.rfind(u'/');
  if (slash == std::u16string_view::npos) return segments;
  std::u16string_view rest = internal_name.substr(0, slash);
  for (;;) {
    const std::size_t next = rest.find(u'/');
    segments.push_back(rest.substr(0, next));
    if (next == std::u16string_view::npos) return segments;
    rest.remove_prefix(next + 1);
  }
}

// The name after the last "/", as the class file spells it.
std::u16string_view Simple(std::u16string_view internal_name) {
  const std::size_t slash = internal_name.rfind(u'/');
  return slash == std::u16string_view::npos ? internal_name : internal_name.substr(slash + 1);
}

// The top-level class a class is nested in (itself when not nested). A "$"
// at the start of the simple name ($Proxy1) nests nothing.
std::u16string_view TopLevel(std::u16string_view internal_name) {
  const std::u16string_view simple = Simple(internal_name);
  const std::size_t dollar = simple.find(u'$', 1);
  if (dollar == std::u16string_view::npos) return internal_name;
  return internal_name.substr(0, internal_name.size() - simple.size() + dollar);
}

std::u16string Prefixed(std::u16string_view internal_name, std::size_t segments) {
  const std::vector<std::u16string_view> package = PackageSegments(internal_name);
  std::u16string out;
  for (std::size_t i = package.size() - std::min(segments, package.size()); i < package.size(); ++i) {
    out.append(package[i]);
    out.push_back(u'_');
  }
  out.append(SimpleClassName(Simple(internal_name)));
  return out;
}

}  // namespace

namespace {

// Sorted as std::sort sorts them, comparing several characters at a time.
void SortOrdinal(std::vector<std::u16string>& names) {
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return CompareText(a, b) < 0; });
}

std::u16string WithClass(std::u16string_view base) {
  std::u16string name;
  name.reserve(base.size() + 5);
  name.append(base);
  name.append(u"Class");
  return name;
}

// "J" + base and "J" + base + "Class" are both names a class takes.
bool Taken(const TFoldedSet& taken, std::u16string_view base) {
  return taken.count(base) != 0 || taken.count(WithClass(base)) != 0;
}

void Take(TFoldedSet& taken, std::u16string_view base) {
  taken.emplace(base);
  taken.insert(WithClass(base));
}

// Rules 2 to 4 for `classes` (sorted, unique), none of whose names may be
// one of `reserved` (bases). `kept` holds top-level classes whose names are
// settled already (they are reserved too), for nested classes to follow.
void AssignNames(const std::vector<std::u16string>& classes, TFoldedSet reserved, TBaseNames& names,
                 const TBaseNames& kept = {}) {
  // Rule 2, over the top-level classes (those of nested classes included,
  // declared or not, so that nested classes have an outer name to follow).
  std::vector<std::u16string> tops;
  for (const std::u16string& name : classes)
    if (kept.count(TopLevel(name)) == 0) tops.emplace_back(TopLevel(name));
  SortOrdinal(tops);
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  std::map<std::u16string, std::vector<std::size_t>> groups;  // folded simple name -> tops
  for (std::size_t i = 0; i < tops.size(); ++i) groups[FoldedText(SimpleClassName(Simple(tops[i])))].push_back(i);
  // A class alone with its name keeps it, unless the name is reserved, or its
  // class-side name "J<name>Class" is another class's "J<name>".
  const auto alone = [&](const std::u16string& folded, const std::vector<std::size_t>& members) {
    return members.size() == 1 && !Taken(reserved, folded) && groups.count(folded + u"class") == 0;
  };
  TFoldedSet used(reserved);
  used.reserve(reserved.size() + 2 * tops.size());
  for (const auto& [folded, members] : groups)
    if (alone(folded, members)) Take(used, folded);
  std::unordered_map<std::u16string, std::u16string, TTextHash, TTextEqual> top_names(kept.begin(), kept.end());
  top_names.reserve(tops.size() + kept.size());
  for (const auto& [folded, members] : groups) {
    if (alone(folded, members)) {
      top_names.emplace(tops[members[0]], SimpleClassName(Simple(tops[members[0]])));
      continue;
    }
    std::size_t most = 0;
    for (std::size_t i : members) most = std::max(most, PackageSegments(tops[i]).size());
    std::size_t segments = 1;
    for (; segments < most; ++segments) {
      TFoldedSet seen;
      bool unique = true;
      for (std::size_t i : members) {
        std::u16string name = Prefixed(tops[i], segments);
        unique = unique && !Taken(used, name) && seen.insert(std::move(name)).second;
      }
      if (unique) break;
    }
    for (std::size_t i : members) {
      std::u16string name = Prefixed(tops[i], std::max<std::size_t>(segments, 1));
      Take(used, name);
      top_names.emplace(tops[i], std::move(name));
    }
  }

  // Rules 3 and 4.
  TFoldedSet final_names(std::move(reserved));
  final_names.reserve(final_names.size() + 2 * classes.size());
  names.reserve(names.size() + classes.size());
  for (const std::u16string& name : classes) {
    const std::u16string_view top = TopLevel(name);
    const auto found = top_names.find(top);
    std::u16string base = found != top_names.end() ? found->second : std::u16string();
    if (top.size() < name.size()) base.append(SimpleClassName(name.substr(top.size())));
    if (Taken(final_names, base)) {
      for (std::int64_t n = 2;; ++n) {
        std::u16string numbered = base + u"_";
        AppendDecimal(numbered, n);
        if (!Taken(final_names, numbered)) {
          base = std::move(numbered);
          break;
        }
      }
    }
    Take(final_names, base);
    names.emplace(name, std::move(base));
  }
}

void SortUnique(std::vector<std::u16string>& names) {
  SortOrdinal(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

TLibraryNames::TLibraryNames(std::vector<std::u16string> internal_names, const std::vector<std::u16string>& taken)
    : TLibraryNames(std::move(internal_names), {}, taken) {}

TLibraryNames::TLibraryNames(std::vector<std::u16string> own, std::vector<std::u16string> others,
                             const std::vector<std::u16string>& taken, const TBaseNames& earlier) {
  SortUnique(own);
  SortUnique(others);
  TFoldedSet reserved;  // base names ("Function" for JFunction)
  for (const std::u16string& name : taken)
    if (name.size() > 1 && (name[0] == u'J' || name[0] == u'j')) reserved.insert(name.substr(1));
  // The names an earlier unit gave its classes come first, where they are
  // still good names of their own; the other classes take names around them.
  TBaseNames kept_tops;
  if (!earlier.empty()) {
    std::vector<std::u16string> all = own;
    all.insert(all.end(), others.begin(), others.end());
    SortUnique(all);
    TFoldedSet settled;
    for (const std::u16string& name : all) {
      const auto found = earlier.find(name);
      if (found == earlier.end()) continue;
      const std::u16string& base = found->second;
      if (!IsPascalIdentifier(u"J" + base + u"Class") || Taken(reserved, base) || Taken(settled, base)) continue;
      Take(settled, base);
      names_.emplace(name, base);
      if (TopLevel(name).size() == name.size()) kept_tops.emplace(name, base);
    }
    for (const auto& [name, base] : names_) Take(reserved, base);
    std::erase_if(own, [&](const std::u16string& name) { return names_.count(name) != 0; });
    std::erase_if(others, [&](const std::u16string& name) { return names_.count(name) != 0; });
  }
  std::vector<std::u16string> kept_classes;
  for (const auto& [name, base] : names_) kept_classes.push_back(name);
  AssignNames(own, reserved, names_, kept_tops);
  // The others' names give way to the own classes', which never move for them.
  for (const std::u16string& name : own) Take(reserved, names_.at(name));
  std::vector<std::u16string> rest;
  for (std::u16string& name : others)
    if (names_.count(name) == 0) rest.push_back(std::move(name));
  AssignNames(rest, std::move(reserved), names_, kept_tops);
  ordered_ = std::move(own);
  ordered_.insert(ordered_.end(), rest.begin(), rest.end());
  ordered_.insert(ordered_.end(), kept_classes.begin(), kept_classes.end());
  SortOrdinal(ordered_);
  NoteLongest();
}

void TLibraryNames::NoteLongest() {
  for (const std::u16string& name : ordered_) longest_ = std::max(longest_, name.size());
}

TLibraryNames TLibraryNames::Given(std::vector<TDeclaredClass> classes) {
  TLibraryNames given;
  for (TDeclaredClass& declared : classes) {
    if (!given.names_.emplace(declared.InternalName, std::move(declared.Base)).second) continue;
    if (declared.Routines) given.routines_.emplace(declared.InternalName, std::move(declared.Routines));
    given.ordered_.push_back(std::move(declared.InternalName));
  }
  SortOrdinal(given.ordered_);
  given.NoteLongest();
  return given;
}

TLibraryNames TLibraryNames::Only(const std::vector<std::u16string>& internal_names) const {
  std::vector<TDeclaredClass> kept;
  for (const std::u16string& name : internal_names)
    if (const auto found = names_.find(name); found != names_.end())
      kept.push_back({name, found->second, RoutinesOf(name)});
  return Given(std::move(kept));
}

std::shared_ptr<const TInheritedRoutines> TLibraryNames::RoutinesOf(std::u16string_view internal_name) const {
  if (routines_.empty()) return nullptr;
  const auto found = routines_.find(internal_name);
  return found == routines_.end() ? nullptr : found->second;
}

void TLibraryNames::SetRoutines(const std::u16string& internal_name,
                                std::shared_ptr<const TInheritedRoutines> routines) {
  routines_[internal_name] = std::move(routines);
}

std::u16string_view TLibraryNames::BaseName(std::u16string_view internal_name) const {
  const auto found = Find(internal_name);
  return found == names_.end() ? std::u16string_view() : std::u16string_view(found->second);
}

bool TLibraryNames::Renamed(std::u16string_view internal_name) const {
  const auto found = Find(internal_name);
  return found != names_.end() && found->second != SimpleClassName(Simple(internal_name));
}

}  // namespace quillon
