#pragma once
// The routines a class's two interfaces declare, and through their parent
// those of every ancestor: what a routine of a class that derives from them,
// in this unit or in another, would hide. A chain of nodes, each a class's
// own routines and the node of its parent, shared by the units that know the
// class; every chain ends in the bridge's JObject.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TInheritedRoutines {
 public:
  struct TRoutine {
    bool ClassSide = false;
    std::u16string Name;    // in the one letter case FoldedText gives
    std::u16string Params;  // the parameter part of the Java descriptor, "(...)"
  };

  // `parent` null: the class's interfaces derive from JObject's. A chain
  // longer than any real hierarchy (damaged classes that derive from one
  // another in a long line) is cut there: beyond kMaxDepth ancestors only
  // JObject's routines are known.
  TInheritedRoutines(std::vector<TRoutine> own, std::shared_ptr<const TInheritedRoutines> parent);
  static constexpr std::size_t kMaxDepth = 256;

  // What the bridge's JObject and JObjectClass declare: java.lang.Object's
  // public methods, and its constructor as the class side's init.
  static const std::shared_ptr<const TInheritedRoutines>& OfJObject();

  // True when a routine of the side along the chain, JObject's included, has
  // the name (any letter case, a leading "&" ignored) and other parameters
  // than `params`: a routine of that name and those parameters would hide it
  // unless marked overload.
  bool HasOtherParameters(bool class_side, std::u16string_view name, std::u16string_view params) const;

 private:
  std::vector<TRoutine> own_;  // ordered by side, then name
  std::shared_ptr<const TInheritedRoutines> parent_;
  std::size_t depth_ = 0;  // ancestors along parent_
};

// The parameter part of a method descriptor: "(...)", or the whole text of
// one that has no ")".
std::u16string_view DescriptorParams(std::u16string_view descriptor);

}  // namespace quillon
