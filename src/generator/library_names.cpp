/*
 * Gives every class of a library a base name that stays unique under case folding and avoids names
 * reserved by taken units. Top-level classes are named first, and colliding simple names are
 * widened with package segments. Each nested class then appends its suffix to its outer class's
 * name, and any name still taken is numbered. BaseName and Renamed only read the resulting map.
 */
#include "generator/library_names.h"

#include <algorithm>
#include <map>

#include "generator/type_mapping.h"
#include "support/format.h"
#include "support/text.h"

namespace quillon {

namespace {

// The package segments of an internal name, outermost first.
std::vector<std::u16string_view> PackageSegments(std::u16string_view internal_name) {
  // For "a/b/C" the segments are "a" and "b"; a name without "/" has none.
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
  // The search starts at index 1, so "a/B$C$D" gives "a/B" while "$Proxy1" stays itself.
  const std::size_t dollar = simple.find(u'$', 1);
  if (dollar == std::u16string_view::npos) return internal_name;
  return internal_name.substr(0, internal_name.size() - simple.size() + dollar);
}

std::u16string Prefixed(std::u16string_view internal_name, std::size_t segments) {
  const std::vector<std::u16string_view> package = PackageSegments(internal_name);
  std::u16string out;
  // Keeps the last `segments` package segments, or all of them when there are fewer: "a/x/Foo"
  // with 1 gives "x_Foo".
  for (std::size_t i = package.size() - std::min(segments, package.size()); i < package.size(); ++i) {
    out.append(package[i]);
    out.push_back(u'_');
  }
  out.append(SimpleClassName(Simple(internal_name)));
  return out;
}

}  // namespace

TLibraryNames::TLibraryNames(std::vector<std::u16string> internal_names, const std::vector<std::u16string>& taken) {
  // Sorting fixes the processing order, so the same set of names always gets the same numbered
  // suffixes.
  std::sort(internal_names.begin(), internal_names.end());
  internal_names.erase(std::unique(internal_names.begin(), internal_names.end()), internal_names.end());
  ordered_ = std::move(internal_names);

  // A taken name reserves its text after a leading "J" or "j", folded. One-character names and
  // names not starting that way reserve nothing.
  std::unordered_set<std::u16string> reserved;  // folded base names ("function" for JFunction)
  for (const std::u16string& name : taken)
    if (name.size() > 1 && (name[0] == u'J' || name[0] == u'j')) reserved.insert(FoldedText(name.substr(1)));

  // Rule 2, over the top-level classes (those of nested classes included,
  // declared or not, so that nested classes have an outer name to follow).
  std::vector<std::u16string> tops;
  for (const std::u16string& name : ordered_) tops.emplace_back(TopLevel(name));
  std::sort(tops.begin(), tops.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  std::map<std::u16string, std::vector<std::size_t>> groups;  // folded simple name -> tops
  for (std::size_t i = 0; i < tops.size(); ++i) groups[FoldedText(SimpleClassName(Simple(tops[i])))].push_back(i);
  // Lone, unreserved names are entered before any group is widened, so no prefixed name can take
  // one of them.
  std::unordered_set<std::u16string> used(reserved);
  for (const auto& [folded, members] : groups)
    if (members.size() == 1 && reserved.count(folded) == 0) used.insert(folded);
  std::unordered_map<std::u16string, std::u16string> top_names;
  for (const auto& [folded, members] : groups) {
    if (members.size() == 1 && reserved.count(folded) == 0) {
      top_names.emplace(tops[members[0]], SimpleClassName(Simple(tops[members[0]])));
      continue;
    }
    std::size_t most = 0;
    for (std::size_t i : members) most = std::max(most, PackageSegments(tops[i]).size());
    std::size_t segments = 1;
    // Tries 1, 2, ... segments until every key in the group is new and distinct. With a/x/Foo and
    // b/x/Foo, 1 segment gives "x_Foo" twice. The loop then stops at most = 2 without testing it,
    // giving "a_x_Foo" and "b_x_Foo".
    for (; segments < most; ++segments) {
      std::unordered_set<std::u16string> seen;
      bool unique = true;
      for (std::size_t i : members) {
        const std::u16string key = FoldedText(Prefixed(tops[i], segments));
        unique = unique && used.count(key) == 0 && seen.insert(key).second;
      }
      if (unique) break;
    }
    for (std::size_t i : members) {
      std::u16string name = Prefixed(tops[i], std::max<std::size_t>(segments, 1));
      used.insert(FoldedText(name));
      top_names.emplace(tops[i], std::move(name));
    }
  }

  // Rules 3 and 4.
  std::unordered_set<std::u16string> final_names(reserved);
  for (const std::u16string& name : ordered_) {
    const std::u16string_view top = TopLevel(name);
    std::u16string base = top_names[std::u16string(top)];
    // A nested class adds its own suffix: if a/B is named "x_B", then "a/B$C" gets "x_B" followed
    // by SimpleClassName of "$C".
    if (top.size() < name.size()) base.append(SimpleClassName(name.substr(top.size())));
    if (!final_names.insert(FoldedText(base)).second) {
      // A folded clash with a reserved or earlier name tries "_2", "_3" and so on, taking the
      // first free one.
      for (std::int64_t n = 2;; ++n) {
        std::u16string numbered = base + u"_";
        AppendDecimal(numbered, n);
        if (final_names.insert(FoldedText(numbered)).second) {
          base = std::move(numbered);
          break;
        }
      }
    }
    names_.emplace(name, std::move(base));
  }
}

std::u16string_view TLibraryNames::BaseName(std::u16string_view internal_name) const {
  const auto found = names_.find(std::u16string(internal_name));
  // An unknown name gives an empty view. A found one views the stored name, which stays valid
  // while this object lives because names_ changes only in the constructor.
  return found == names_.end() ? std::u16string_view() : std::u16string_view(found->second);
}

bool TLibraryNames::Renamed(std::u16string_view internal_name) const {
  const auto found = names_.find(std::u16string(internal_name));
  return found != names_.end() && found->second != SimpleClassName(Simple(internal_name));
}

}  // namespace quillon
