#include "frontend/class_filter.h"

#include "classfile/access_flags.h"
#include "classfile/class_peek.h"

namespace quillon {

bool GlobMatches(std::u16string_view glob, std::u16string_view name) {
  if (glob.empty()) return name.empty();
  if (glob.starts_with(u"**")) {
    std::u16string_view rest = glob.substr(2);
    // "**." may stand for no part at all.
    if (rest.starts_with(u'.') && GlobMatches(rest.substr(1), name)) return true;
    for (std::size_t i = 0; i <= name.size(); ++i)
      if (GlobMatches(rest, name.substr(i))) return true;
    return false;
  }
  if (glob[0] == u'*') {
    for (std::size_t i = 0;; ++i) {
      if (GlobMatches(glob.substr(1), name.substr(i))) return true;
      if (i == name.size() || name[i] == u'.') return false;
    }
  }
  if (name.empty()) return false;
  if (glob[0] == u'?' ? name[0] == u'.' : glob[0] != name[0]) return false;
  return GlobMatches(glob.substr(1), name.substr(1));
}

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
  for (const std::u16string& glob : includes_) chosen = chosen || GlobMatches(glob, dotted);
  for (const std::u16string& glob : excludes_) chosen = chosen && !GlobMatches(glob, dotted);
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
