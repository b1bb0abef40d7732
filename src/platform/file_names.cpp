/*
 * Tells whether a file name's first dotted part, with trailing spaces dropped, names a Windows
 * device, comparing after ASCII-only upper-casing.
 */
#include "platform/file_names.h"

namespace quillon::platform {

namespace {

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

std::u16string ReservedDeviceName(std::u16string_view name) {
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  std::u16string upper;
  for (char16_t c : stem) upper.push_back(AsciiUpper(c));
  if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return upper;
  // "com²" upper-cases to "COM²", which has four characters and whose superscript passes the digit
  // test, so it is returned; "COM10" has five characters and is not.
  if (upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT"))) {
    const char16_t digit = upper[3];
    // Superscript one, two and three count as the digits they are.
    if ((digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3')
      return upper;
  }
  return {};
}

}  // namespace quillon::platform
