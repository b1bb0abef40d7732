#pragma once
// The glob on dotted names as plain backtracking: obviously what the rules
// say, and exponential on globs with many stars. The oracle of the glob
// tests and of the fuzz harness, for short inputs only.

#include <string_view>

namespace quillon::test {

inline bool ReferenceGlobMatches(std::u16string_view glob, std::u16string_view name) {
  if (glob.empty()) return name.empty();
  if (glob.starts_with(u"**")) {
    std::u16string_view rest = glob.substr(2);
    // "**." may stand for no part at all.
    if (rest.starts_with(u'.') && ReferenceGlobMatches(rest.substr(1), name)) return true;
    for (std::size_t i = 0; i <= name.size(); ++i)
      if (ReferenceGlobMatches(rest, name.substr(i))) return true;
    return false;
  }
  if (glob[0] == u'*') {
    for (std::size_t i = 0;; ++i) {
      if (ReferenceGlobMatches(glob.substr(1), name.substr(i))) return true;
      if (i == name.size() || name[i] == u'.') return false;
    }
  }
  if (name.empty()) return false;
  if (glob[0] == u'?' ? name[0] == u'.' : glob[0] != name[0]) return false;
  return ReferenceGlobMatches(glob.substr(1), name.substr(1));
}

}  // namespace quillon::test
