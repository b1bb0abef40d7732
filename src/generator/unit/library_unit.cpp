#include "generator/unit/library_unit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "classfile/access_flags.h"
#include "generator/members/class_pieces.h"
#include "generator/members/member_rules.h"
#include "generator/members/unit_budget.h"
#include "generator/naming/inherited_routines.h"
#include "generator/naming/unit_map.h"
#include "generator/naming/unit_scope.h"
#include "generator/types/descriptor.h"
#include "generator/types/pascal_text.h"
#include "generator/types/type_mapping.h"
#include "generator/unit/unit_assembler.h"
#include "support/ordered_workers.h"
#include "support/text.h"

namespace quillon {

namespace {

bool IsPublicMember(const TClassDigest::TMember& member) { return (member.Access & ACC_PUBLIC) != 0; }

}  // namespace

// A map by internal name, looked up by a view.
template <class Value>
using TTextMap = std::unordered_map<std::u16string, Value, TTextHash, TTextEqual>;

// An empty map is not asked: its lookup would still hash the name, and a
// damaged class's can be tens of thousands of characters long.
template <class Map>
typename Map::const_iterator FindName(const Map& map, std::u16string_view name) {
  return map.empty() ? map.end() : map.find(name);
}

struct TLibraryUnit::TPlan : TClassSpelling {
  explicit TPlan(const TUnitMap& unit_map) : map(unit_map) {}
  // The unit a mapped class (the bridge's table or its units as read, --map)
  // is declared in.
  std::optional<std::u16string_view> MappedUnit(std::u16string_view internal_name) const {
    if (const std::optional<TMappedClass> mapped = map.Find(internal_name)) return mapped->Unit;
    return std::nullopt;
  }

  const TUnitMap& map;
  TLibraryNames names;
  std::set<std::u16string, std::less<>> minimal;  // declared without members
  // Classes of other units, by internal name: the unit and the base name there.
  TTextMap<std::pair<std::u16string, std::u16string>> outside;
  std::set<std::u16string, std::less<>> invalid;
  // How the unit reaches each class of another unit it refers to.
  TTextMap<TUnitScope::TReach> reach;
  // Each class's parent where a unit in scope declares it.
  TTextMap<std::u16string> parents;
  // For a class that is the parent of another in the unit: the routine names
  // (folded) its own class-side and instance interfaces declare.
  struct TRoutines {
    std::unordered_set<std::u16string> ClassSide;
    std::unordered_set<std::u16string> Instance;
  };
  TTextMap<TRoutines> routines;
  // For a parent from outside the unit: what its interfaces declare, their
  // ancestors' included, as the used unit that declares it knows; null for
  // one of the bridge or --map, or where that unit does not tell (then
  // JObject's are what is known).
  TTextMap<std::shared_ptr<const TInheritedRoutines>> outside_routines;

  std::u16string BaseName(std::u16string_view internal_name) const override {
    std::u16string base;
    AppendBaseName(base, internal_name);
    return base;
  }
  void AppendBaseName(std::u16string& out, std::u16string_view internal_name) const override {
    if (const std::u16string_view base = names.BaseName(internal_name); !base.empty()) {
      out.append(base);
    } else if (const auto found = FindName(outside, internal_name); found != outside.end()) {
      out.append(found->second.second);
    } else if (FindName(invalid, internal_name) != invalid.end()) {
      out.push_back(u'?');
    } else {
      AppendSimpleClassName(out, internal_name);
    }
  }
  std::optional<std::u16string_view> UnitOf(std::u16string_view internal_name) const override {
    if (const auto found = FindName(outside, internal_name); found != outside.end()) return found->second.first;
    if (FindName(invalid, internal_name) != invalid.end()) return u"?";
    // A mapped class only a private member names: its unit still enters uses.
    if (names.Declares(internal_name)) return std::nullopt;
    return MappedUnit(internal_name);
  }
  std::u16string_view Qualifier(std::u16string_view internal_name) const override {
    const auto found = FindName(reach, internal_name);
    if (found == reach.end() || found->second != TUnitScope::TReach::Qualified) return {};
    const auto unit = FindName(outside, internal_name);
    return unit == outside.end() ? std::u16string_view() : std::u16string_view(unit->second.first);
  }
  bool Reachable(std::u16string_view internal_name) const override {
    const auto found = FindName(reach, internal_name);
    return found == reach.end() || found->second != TUnitScope::TReach::Unreachable;
  }
  std::u16string_view ParentOf(std::u16string_view internal_name) const override {
    const auto found = FindName(parents, internal_name);
    return found == parents.end() ? std::u16string_view() : std::u16string_view(found->second);
  }
  // Up the ancestors the unit declares with members, by name; from the
  // first one outside the unit (or JObject), by name and parameters.
  bool Hides(std::u16string_view internal_name, bool class_side, std::u16string_view name,
             std::u16string_view params) const override {
    if (name.starts_with(u'&')) name.remove_prefix(1);
    const std::u16string folded = FoldedText(name);
    // A cycle of damaged classes ends the walk.
    std::set<std::u16string_view> seen{internal_name};
    for (std::u16string_view at = internal_name;;) {
      const auto parent = FindName(parents, at);
      if (parent == parents.end()) return TInheritedRoutines::OfJObject()->HasOtherParameters(class_side, name, params);
      if (!seen.insert(parent->second).second) return false;
      const auto found = routines.find(parent->second);
      if (found == routines.end()) {
        const auto outside = FindName(outside_routines, parent->second);
        const bool known = outside != outside_routines.end() && outside->second;
        return (known ? outside->second : TInheritedRoutines::OfJObject())->HasOtherParameters(class_side, name, params);
      }
      const auto& names = class_side ? found->second.ClassSide : found->second.Instance;
      if (names.count(folded) != 0) return true;
      at = parent->second;
    }
  }
};

namespace {

// The class a class's interfaces would derive from: its superclass, an
// interface's first super-interface; empty for java.lang.Object (JObject).
const std::u16string& ParentCandidate(const TClassDigest& digest) {
  static const std::u16string none;
  const std::u16string& parent = (digest.Access & ACC_INTERFACE) != 0
                                     ? (digest.InterfaceNames.empty() ? none : digest.InterfaceNames.front())
                                     : digest.SuperName;
  return parent == u"java/lang/Object" ? none : parent;
}

// The routine names a class's interfaces declare, by side: its public
// methods ("init" for constructors) and the accessors of its public fields.
void AddRoutineNames(const TClassDigest& digest, std::unordered_set<std::u16string>& class_side,
                     std::unordered_set<std::u16string>& instance) {
  for (const TClassDigest::TMember& member : digest.Members) {
    if ((member.Access & ACC_PUBLIC) == 0) continue;
    const bool constructor = member.Name == u"<init>";
    std::unordered_set<std::u16string>& side = (member.Access & ACC_STATIC) != 0 || constructor ? class_side : instance;
    if (member.Tag != tfField) {
      // The bridge would read it as a field's accessor: it is left out.
      if (!constructor && IsFieldAccessorName(member.Name)) continue;
      side.insert(FoldedText(constructor ? std::u16string_view(u"init") : member.Name));
      continue;
    }
    side.insert(FoldedText(u"_Get" + std::u16string(member.Name)));
    if (member.Access == ACC_PUBLIC) side.insert(FoldedText(u"_Set" + std::u16string(member.Name)));
  }
}

// The routines a class's interfaces declare, by side, with the parameter
// part of their descriptors: its public methods (constructors as "init")
// but those the unit leaves out by their names, and the accessors of its
// public fields.
std::vector<TInheritedRoutines::TRoutine> DeclaredRoutines(const TClassDigest& digest) {
  std::vector<TInheritedRoutines::TRoutine> routines;
  for (const TClassDigest::TMember& member : digest.Members) {
    if ((member.Access & ACC_PUBLIC) == 0) continue;
    const bool constructor = member.Name == u"<init>";
    const bool class_side = (member.Access & ACC_STATIC) != 0 || constructor;
    if (member.Tag == tfField) {
      if (!IsPascalIdentifier(member.Name)) continue;
      routines.push_back({class_side, FoldedText(u"_Get" + std::u16string(member.Name)), u"()"});
      if (member.Access == ACC_PUBLIC)
        routines.push_back({class_side, FoldedText(u"_Set" + std::u16string(member.Name)),
                            u"(" + std::u16string(member.Descriptor) + u")"});
      continue;
    }
    const std::u16string_view name = constructor ? std::u16string_view(u"init") : member.Name;
    if (!constructor && (IsFieldAccessorName(name) || (class_side && name == u"init"))) continue;
    if (!IsPascalIdentifier(name)) continue;
    routines.push_back({class_side, FoldedText(name), std::u16string(DescriptorParams(member.Descriptor))});
  }
  return routines;
}

}  // namespace

TLibraryUnit::TLibraryUnit(std::u16string unit_name) : unit_name_(std::move(unit_name)) {}

void TLibraryUnit::UseUnit(std::u16string unit, std::shared_ptr<const TLibraryNames> names) {
  used_units_.emplace_back(std::move(unit), std::move(names));
}

void TLibraryUnit::Add(const TJavaFileClass& AJavaClass) { AddDigest(Digest(AJavaClass)); }

std::optional<TClassDigest> TLibraryUnit::Digest(const TJavaFileClass& AJavaClass) {
  return DigestClass(AJavaClass);
}

namespace {

// What a digest holds, in characters: its share of the unit's text, give or
// take a small factor.
std::size_t DigestChars(const TClassDigest& digest) {
  std::size_t chars = digest.InternalName.size() + digest.SuperName.size();
  for (const std::u16string& name : digest.InterfaceNames) chars += name.size();
  chars += digest.TextChars;
  // Each member's record, whatever its texts.
  for (const TClassDigest::TMember& member : digest.Members)
    chars += 32 + 8 * (member.Parameters.size() + member.DeclaredParameterNames.size());
  for (const TClassDigest::TConstant& constant : digest.Constants) chars += constant.Name.size() + constant.Value.size();
  return chars;
}

}  // namespace

bool TLibraryUnit::AddDigest(std::optional<TClassDigest> digest) {
  if (!digest) return false;
  // Every class kept costs memory until the text is written: the unit's cap
  // holds for what is kept as for what is written.
  const std::size_t chars = DigestChars(*digest);
  if (kept_chars_ + chars > kMaxLibraryUnitChars) throw EOutOfMemory(kMsgLibraryUnitTooLarge);
  kept_chars_ += chars;
  // Of two classes of one name (two jars merged, a multi-release copy) the
  // later stands, as the later entry's unit does in per-class mode.
  const bool replaced = public_classes_.erase(digest->InternalName) + other_classes_.erase(digest->InternalName) != 0;
  if ((digest->Access & ACC_PUBLIC) != 0) {
    std::u16string name = digest->InternalName;
    public_classes_.emplace(std::move(name), std::move(*digest));
  } else {
    other_classes_.insert(digest->InternalName);
  }
  return replaced;
}

void TLibraryUnit::MoveClassesTo(TLibraryUnit& target,
                                 const std::function<void(const std::u16string&, bool)>& moved) {
  for (auto& [name, digest] : public_classes_) {
    const std::u16string internal_name = name;
    moved(internal_name, target.AddDigest(std::move(digest)));
  }
  for (const std::u16string& name : other_classes_) {
    // What AddDigest keeps of a class that is not public: its name.
    const bool replaced =
        target.public_classes_.erase(name) + target.other_classes_.erase(name) != 0;
    target.other_classes_.insert(name);
    moved(name, replaced);
  }
  public_classes_.clear();
  other_classes_.clear();
  kept_chars_ = 0;
}

TLibraryUnit::TPlan TLibraryUnit::MakePlan() const {
  TPlan plan(map_ != nullptr ? *map_ : TUnitMap::Bridge());
  const std::vector<std::u16string> taken(std::begin(kBridgeNames), std::end(kBridgeNames));
  std::vector<std::u16string> own;
  for (const auto& [name, digest] : public_classes_) own.push_back(name);
  std::vector<std::u16string> minimal;
  // A class the input lacks that a mapped unit or, failing that, the first
  // used unit that declares it provides: noted with that unit and the name
  // it has there. False when none does.
  const auto place_outside = [&](const std::u16string& name) {
    if (const std::optional<TMappedClass> mapped = plan.map.Find(name)) {
      plan.outside.emplace(name, std::make_pair(std::u16string(mapped->Unit), mapped->Base.empty()
                                                                                ? SimpleClassName(name)
                                                                                : std::u16string(mapped->Base)));
      return true;
    }
    for (const auto& [unit, names] : used_units_) {
      if (names->Declares(name)) {
        plan.outside.emplace(name, std::make_pair(unit, std::u16string(names->BaseName(name))));
        return true;
      }
    }
    return false;
  };
  // Most classes are named again and again (java/lang/String): each is
  // placed once. The views are of the digests' texts, which stay.
  std::unordered_set<std::u16string_view, TTextHash, TTextEqual> referred;
  const auto refer = [&](std::u16string_view referenced) {
    if (!referred.insert(referenced).second) return;
    const std::u16string key(referenced);
    if (public_classes_.count(key) != 0 || plan.minimal.count(key) != 0 || plan.outside.count(key) != 0 ||
        plan.invalid.count(key) != 0)
      return;
    if (place_outside(key)) return;
    if (!IsPascalUnitName(DottedClassName(key))) {
      plan.invalid.insert(key);
      return;
    }
    plan.minimal.insert(key);
    minimal.push_back(key);
  };
  for (const auto& [name, digest] : public_classes_)
    ForEachDistinctDescriptor(digest, IsPublicMember,
                              [&](std::u16string_view descriptor) { TDescriptor::ForEachClassIn(descriptor, refer); });
  // Parents from other units are in scope too, though no member names them.
  for (const auto& [name, digest] : public_classes_) {
    const std::u16string& parent = ParentCandidate(digest);
    if (parent.empty() || public_classes_.count(parent) != 0 || plan.outside.count(parent) != 0) continue;
    place_outside(parent);
  }
  // Classes the unit declares for others, which none of its own refers to
  // (the one unit of an --each set that declares its classes from outside).
  for (const std::u16string& name : declared_outside_) refer(name);
  plan.names = TLibraryNames(std::move(own), std::move(minimal), taken, earlier_names_);

  // The scope: the unit's own classes, every class of the used units, and
  // the classes of the bridge's units the unit refers to.
  TUnitScope scope(std::pmr::get_default_resource(), plan.map.BridgeUnits());
  for (const std::u16string& name : plan.names.InternalNames()) scope.DeclareOwn(name, plan.names.BaseName(name));
  for (const auto& [unit, names] : used_units_)
    for (const std::u16string& name : names->InternalNames()) scope.Declare(unit, name, names->BaseName(name));
  for (const auto& [name, where] : plan.outside) scope.Declare(where.first, name, where.second);
  for (const auto& [name, where] : plan.outside) plan.reach.emplace(name, scope.Reach(where.first, name, where.second));

  // The hierarchy: a class's interfaces derive from those of its superclass
  // (an interface's: of its first super-interface) where the unit, a used
  // unit or a unit of the bridge declares it; else from JObject.
  for (const auto& [name, digest] : public_classes_) {
    std::u16string parent = ParentCandidate(digest);
    if (parent.empty() || parent == name) continue;
    const bool declared = plan.names.Declares(parent) ||
                          (plan.outside.count(parent) != 0 && plan.Reachable(parent));
    if (declared) plan.parents.emplace(name, std::move(parent));
  }
  // The routine names of every parent the unit declares with members, once;
  // the routines of every parent from outside, as its unit knows them.
  for (const auto& [name, parent] : plan.parents) {
    const auto ancestor = public_classes_.find(parent);
    if (ancestor == public_classes_.end()) {
      if (plan.outside_routines.count(parent) != 0) continue;
      std::shared_ptr<const TInheritedRoutines> known;
      if (!plan.MappedUnit(parent))
        for (const auto& [unit, names] : used_units_)
          if (names->Declares(parent)) {
            known = names->RoutinesOf(parent);
            break;
          }
      plan.outside_routines.emplace(parent, std::move(known));
      continue;
    }
    if (plan.routines.count(parent) != 0) continue;
    TPlan::TRoutines& routines = plan.routines[parent];
    AddRoutineNames(ancestor->second, routines.ClassSide, routines.Instance);
  }
  return plan;
}

TLibraryNames TLibraryUnit::Names() const {
  TPlan plan = MakePlan();
  // What the interfaces of each class that can be a parent declare, with
  // their ancestors', for the units that derive from them: parents first,
  // up each chain until a class already done, one from outside the unit, or
  // (in a cycle of damaged classes) one on the chain.
  TTextMap<std::shared_ptr<const TInheritedRoutines>> done;
  std::unordered_set<std::u16string_view> on_chain;
  std::vector<std::u16string_view> chain;
  for (const auto& [name, digest] : public_classes_) {
    if ((digest.Access & (ACC_FINAL | ACC_INTERFACE)) == ACC_FINAL) continue;
    chain.clear();
    on_chain.clear();
    std::shared_ptr<const TInheritedRoutines> parent;
    for (std::u16string_view at = name;;) {
      if (const auto found = FindName(done, at); found != done.end()) {
        parent = found->second;
        break;
      }
      if (!on_chain.insert(at).second) break;
      chain.push_back(at);
      const auto up = FindName(plan.parents, at);
      if (up == plan.parents.end()) break;
      if (public_classes_.count(up->second) == 0) {
        if (const auto outside = FindName(plan.outside_routines, up->second); outside != plan.outside_routines.end())
          parent = outside->second;
        break;
      }
      at = up->second;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      parent = std::make_shared<const TInheritedRoutines>(
          DeclaredRoutines(public_classes_.find(std::u16string(*it))->second), std::move(parent));
      done.emplace(std::u16string(*it), parent);
    }
    plan.names.SetRoutines(name, done.find(name)->second);
  }
  return std::move(plan.names);
}

std::vector<std::u16string> TLibraryUnit::ReferencedClasses() const {
  std::set<std::u16string> referenced;
  const auto refer = [&](std::u16string_view name) {
    std::u16string key(name);
    if (public_classes_.count(key) == 0 && other_classes_.count(key) == 0) referenced.insert(std::move(key));
  };
  for (const auto& [name, digest] : public_classes_) {
    ForEachDistinctDescriptor(digest, IsPublicMember,
                              [&](std::u16string_view descriptor) { TDescriptor::ForEachClassIn(descriptor, refer); });
    if (const std::u16string& parent = ParentCandidate(digest); !parent.empty()) refer(parent);
  }
  return {referenced.begin(), referenced.end()};
}

std::vector<std::u16string> TLibraryUnit::InputClasses() const {
  std::vector<std::u16string> classes;
  for (const auto& [name, digest] : public_classes_) classes.push_back(name);
  classes.insert(classes.end(), other_classes_.begin(), other_classes_.end());
  return classes;
}

std::string TLibraryUnit::BuildText(unsigned threads, std::size_t* outside) const {
  TText text;
  BuildParts(text, threads, outside, nullptr);
  return AssembleUnit(unit_name_, text.pieces_, TUnitLayout::Library, TGuidPolicy::NameBased, text.from_outside_,
                      note_);
}

TLibraryUnit::TText TLibraryUnit::TakeText(unsigned threads, std::size_t* outside) {
  TText text;
  text.unit_name_ = unit_name_;
  text.note_ = note_;
  BuildParts(text, threads, outside, &public_classes_);
  public_classes_.clear();
  other_classes_.clear();
  kept_chars_ = 0;
  return text;
}

void TLibraryUnit::TText::Write(const TUnitTextSink& sink) const {
  AssembleUnit(sink, unit_name_, pieces_, TUnitLayout::Library, TGuidPolicy::NameBased, from_outside_, note_);
}

void TLibraryUnit::BuildParts(TText& text, unsigned threads, std::size_t* outside,
                              std::map<std::u16string, TClassDigest>* give_up) const {
  const TPlan plan = MakePlan();

  // Pieces of every class in ordinal order, but for a parent the unit
  // declares, which comes first: Pascal needs an interface fully declared
  // before one derives from it. Each piece depends on its class and the plan
  // alone, so several threads may build them, a run of classes at a time.
  std::vector<std::u16string> names;
  names.reserve(plan.names.InternalNames().size());
  {
    std::unordered_set<std::u16string> placed;
    std::vector<std::u16string_view> chain;
    for (const std::u16string& name : plan.names.InternalNames()) {
      // The class and its undeclared ancestors in the unit, deepest first; a
      // cycle of damaged classes stops at the first class seen twice.
      chain.clear();
      std::unordered_set<std::u16string_view> in_chain;
      for (std::u16string_view at = name; !at.empty() && plan.names.Declares(at) &&
                                          placed.count(std::u16string(at)) == 0 && in_chain.insert(at).second;
           at = plan.ParentOf(at))
        chain.push_back(at);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        placed.emplace(*it);
        names.emplace_back(*it);
      }
    }
  }
  constexpr std::size_t kClassesPerJob = 64;
  using TRun = std::pair<std::size_t, std::size_t>;  // first class, end
  std::vector<TClassPieces>& pieces = text.pieces_;
  pieces.reserve(names.size());
  std::size_t text_chars = 0;
  // A class's pieces, and whether its members had to go.
  using TBuilt = std::vector<std::pair<TClassPieces, bool>>;
  OrderedWorkers<TRun, TBuilt> workers(
      threads > 1 ? threads : 0, 2 * std::max(threads, 1u),
      [&](TRun& run) {
        TBuilt built;
        for (std::size_t i = run.first; i < run.second; ++i) {
          const auto found = public_classes_.find(names[i]);
          TClassDigest bare;
          bare.InternalName = names[i];
          if (found == public_classes_.end()) {
            built.emplace_back(BuildClassPieces(bare, &plan), false);
            continue;
          }
          try {
            built.emplace_back(BuildClassPieces(found->second, &plan), false);
          } catch (const EOutOfMemory&) {
            // A class whose own unit would pass its cap: the others may
            // refer to it, so it stays, without its members.
            bare.Access = found->second.Access;
            bare.SuperName = found->second.SuperName;
            bare.InterfaceNames = found->second.InterfaceNames;
            built.emplace_back(BuildClassPieces(bare, &plan), true);
          }
          // Only this job touches this class; the map itself stays as it is.
          if (give_up != nullptr) give_up->at(names[i]) = TClassDigest{};
        }
        return built;
      },
      [&](TBuilt& built) {
        for (auto& [piece, bare] : built) {
          text_chars += piece.ClassSideMembers.size() + piece.InstanceMembers.size() +
                        piece.Constants.size() * (16 + piece.SimpleName.size()) + 8 * piece.SimpleName.size();
          if (text_chars > kMaxLibraryUnitChars) throw EOutOfMemory(kMsgLibraryUnitTooLarge);
          if (bare) text.without_members_.push_back(piece.InternalName);
          pieces.push_back(std::move(piece));
        }
      });
  for (std::size_t first = 0; first < names.size(); first += kClassesPerJob)
    workers.Submit({first, std::min(first + kClassesPerJob, names.size())});
  workers.Finish();
  // Minimal declarations of classes the input lacks (not the non-public
  // classes of the input a public member refers to).
  for (const std::u16string& name : plan.minimal)
    if (other_classes_.count(name) == 0) text.from_outside_.push_back(name);
  if (outside != nullptr) *outside = text.from_outside_.size();
}

}  // namespace quillon
