#include "classfile/listing.h"

#include "support/console.h"
#include "support/format.h"

namespace quillon {

std::u16string EscapeControlChars(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 32) {
      out.push_back(u'#');
      AppendDecimal(out, c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void ConsoleWrite(std::u16string_view text) { Console().WriteEscaped(text, false); }

void ConsoleWriteLn(std::u16string_view text) { Console().WriteEscaped(text, true); }

}  // namespace quillon
