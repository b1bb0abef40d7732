/*
 * Chooses a class archive's entries in two stages. ChoosesName tests an entry's dotted name
 * against the include and exclude globs and marks each glob that matches in the mutable hit flags.
 * Unmatched reads those flags, so it only means something after the names have been checked.
 * ChoosesClass acts only under public-only: it turns down names whose part after "$" starts with a
 * digit, then reads the class's access flags from its bytes.
 */
#include "frontend/class_filter.h"

#include "classfile/access_flags.h"
#include "classfile/class_peek.h"

namespace quillon {

TClassFilter::TClassFilter(const std::vector<std::u16string>& includes, const std::vector<std::u16string>& excludes,
                           bool public_only)
    : includes_(includes.begin(), includes.end()),
      excludes_(excludes.begin(), excludes.end()),
      include_texts_(includes),
      exclude_texts_(excludes),
      include_hits_(includes.size(), 0),
      exclude_hits_(excludes.size(), 0),
      public_only_(public_only) {}

// Example: "lib.jar!/classes/a/b/C$D.class" keeps "classes/a/b/C$D.class" after the last "!/",
// then "a/b/C$D" once the prefix and suffix are stripped, and gives "a.b.C$D".
std::u16string TClassFilter::DottedEntryName(std::u16string_view entry_name) {
  if (const std::size_t nested = entry_name.rfind(u"!/"); nested != std::u16string_view::npos)
    entry_name.remove_prefix(nested + 2);
  if (entry_name.starts_with(u"classes/")) entry_name.remove_prefix(8);
  if (entry_name.ends_with(u".class")) entry_name.remove_suffix(6);
  std::u16string dotted(entry_name);
  for (char16_t& c : dotted)
    if (c == u'/') c = u'.';
  return dotted;
}

bool TClassFilter::ChoosesName(std::u16string_view entry_name) const {
  if (includes_.empty() && excludes_.empty()) return true;
  const std::u16string dotted = DottedEntryName(entry_name);
  // A glob is asked when the answer depends on it, or while it has matched
  // nothing yet (so that one that never matches can be told).
  bool chosen = includes_.empty();
  for (std::size_t i = 0; i < includes_.size(); ++i) {
    if (chosen && include_hits_[i]) continue;
    if (includes_[i].Matches(dotted)) chosen = include_hits_[i] = 1;
  }
  for (std::size_t i = 0; i < excludes_.size(); ++i) {
    if (!chosen && exclude_hits_[i]) continue;
    if (excludes_[i].Matches(dotted)) {
      exclude_hits_[i] = 1;
      chosen = false;
    }
  }
  return chosen;
}

std::vector<std::pair<std::u16string, std::u16string>> TClassFilter::Unmatched() const {
  std::vector<std::pair<std::u16string, std::u16string>> unmatched;
  for (std::size_t i = 0; i < include_texts_.size(); ++i)
    if (!include_hits_[i]) unmatched.emplace_back(u"--include", include_texts_[i]);
  for (std::size_t i = 0; i < exclude_texts_.size(); ++i)
    if (!exclude_hits_[i]) unmatched.emplace_back(u"--exclude", exclude_texts_[i]);
  return unmatched;
}

bool TClassFilter::ChoosesClass(std::u16string_view entry_name, std::span<const std::uint8_t> bytes) const {
  if (!public_only_) return true;
  const std::u16string dotted = DottedEntryName(entry_name);
  // "a.Outer$1" is turned down and "a.Outer$Inner" is kept; a "$" at the very end is not tested
  // past the string.
  for (std::size_t dollar = dotted.find(u'$'); dollar != std::u16string::npos; dollar = dotted.find(u'$', dollar + 1))
    if (dollar + 1 < dotted.size() && dotted[dollar + 1] >= u'0' && dotted[dollar + 1] <= u'9') return false;
  const std::optional<std::uint16_t> flags = PeekClassAccessFlags(bytes);
  // Bytes that are no class file are left to the parser, which says so.
  return !flags || (*flags & ACC_PUBLIC) != 0;
}

}  // namespace quillon
