/*
 * Each node holds one class's routines sorted by side, name and parameters, and points to its
 * parent's node. Lookups walk from a node up through its parents and then into the shared JObject
 * node, binary-searching each node's list.
 */
#include "generator/naming/inherited_routines.h"

#include <algorithm>
#include <tuple>

#include "support/text.h"

namespace quillon {

namespace {

// Instance routines (false) sort before class-side ones, then by name: the constructor's sort
// order on its first two keys, which lower_bound relies on.
bool Before(const TInheritedRoutines::TRoutine& a, bool class_side, std::u16string_view name) {
  if (a.ClassSide != class_side) return a.ClassSide < class_side;
  return std::u16string_view(a.Name) < name;
}

}  // namespace

TInheritedRoutines::TInheritedRoutines(std::vector<TRoutine> own, std::shared_ptr<const TInheritedRoutines> parent)
    : own_(std::move(own)), parent_(std::move(parent)) {
  if (parent_) depth_ = parent_->depth_ + 1;
  // Past the cap the node keeps no parent and counts from zero: with a parent at depth 256 this
  // node would be at 257, so lookups go straight from it to JObject's node.
  if (depth_ > kMaxDepth) {
    parent_.reset();
    depth_ = 0;
  }
  std::sort(own_.begin(), own_.end(), [](const TRoutine& a, const TRoutine& b) {
    return std::tie(a.ClassSide, a.Name, a.Params) < std::tie(b.ClassSide, b.Name, b.Params);
  });
}

const std::shared_ptr<const TInheritedRoutines>& TInheritedRoutines::OfJObject() {
  static const std::shared_ptr<const TInheritedRoutines> jobject = std::make_shared<const TInheritedRoutines>(
      std::vector<TRoutine>{{true, u"init", u"()"},
                            {false, u"equals", u"(Ljava/lang/Object;)"},
                            {false, u"getclass", u"()"},
                            {false, u"hashcode", u"()"},
                            {false, u"notify", u"()"},
                            {false, u"notifyall", u"()"},
                            {false, u"tostring", u"()"},
                            {false, u"wait", u"()"},
                            {false, u"wait", u"(J)"},
                            {false, u"wait", u"(JI)"}},
      nullptr);
  return jobject;
}

bool TInheritedRoutines::HasOtherParameters(bool class_side, std::u16string_view name,
                                            std::u16string_view params) const {
  if (name.starts_with(u'&')) name.remove_prefix(1);
  const std::u16string folded = FoldedText(name);
  for (const TInheritedRoutines* node = this; node != nullptr;) {
    auto it = std::lower_bound(node->own_.begin(), node->own_.end(), folded,
                               [&](const TRoutine& routine, const std::u16string& key) {
                                 return Before(routine, class_side, key);
                               });
    // The name is folded like the stored names; "Wait" with "()" passes JObject's wait() and finds
    // wait(J), so the result is true.
    for (; it != node->own_.end() && it->ClassSide == class_side && it->Name == folded; ++it)
      if (it->Params != params) return true;
    // A chain that does not end in JObject's node is continued by it: every
    // interface derives from JObject in the end.
    node = node->parent_ ? node->parent_.get() : node == OfJObject().get() ? nullptr : OfJObject().get();
  }
  return false;
}

std::u16string_view DescriptorParams(std::u16string_view descriptor) {
  const std::size_t close = descriptor.find(u')');
  // Keeps up to and including ")": "(IJ)V" gives "(IJ)".
  return close == std::u16string_view::npos ? descriptor : descriptor.substr(0, close + 1);
}

}  // namespace quillon
