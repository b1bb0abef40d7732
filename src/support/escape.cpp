#include "support/escape.h"

#include "support/format.h"

namespace quillon {

void AppendEscapedControlChars(std::u16string& out, std::u16string_view text) {
  out.reserve(out.size() + text.size());
  for (char16_t c : text) {
    if (c < 32) {
      out.push_back(u'#');
      AppendDecimal(out, c);
    } else {
      out.push_back(c);
    }
  }
}

std::u16string EscapeControlChars(std::u16string_view text) {
  std::u16string out;
  AppendEscapedControlChars(out, text);
  return out;
}

}  // namespace quillon
