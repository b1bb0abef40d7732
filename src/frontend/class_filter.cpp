#include "frontend/class_filter.h"

#include "classfile/access_flags.h"
#include "classfile/class_peek.h"

namespace quillon {

TClassFilter::TClassFilter(const std::vector<std::u16string>& includes, const std::vector<std::u16string>& excludes,
                           bool public_only)
    : includes_(includes.begin(), includes.end()), excludes_(excludes.begin(), excludes.end()),
      public_only_(public_only) {}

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
  bool chosen = includes_.empty();
  for (const TNameGlob& glob : includes_) chosen = chosen || glob.Matches(dotted);
  for (const TNameGlob& glob : excludes_) chosen = chosen && !glob.Matches(dotted);
  return chosen;
}

bool TClassFilter::ChoosesClass(std::u16string_view entry_name, std::span<const std::uint8_t> bytes) const {
  if (!public_only_) return true;
  const std::u16string dotted = DottedEntryName(entry_name);
  for (std::size_t dollar = dotted.find(u'$'); dollar != std::u16string::npos; dollar = dotted.find(u'$', dollar + 1))
    if (dollar + 1 < dotted.size() && dotted[dollar + 1] >= u'0' && dotted[dollar + 1] <= u'9') return false;
  const std::optional<std::uint16_t> flags = PeekClassAccessFlags(bytes);
  // Bytes that are no class file are left to the parser, which says so.
  return !flags || (*flags & ACC_PUBLIC) != 0;
}

}  // namespace quillon
