#include "classfile/listing.h"

#include <algorithm>

#include "support/console.h"
#include "support/format.h"

namespace quillon {

namespace {

bool HasControlChars(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 32; });
}

}  // namespace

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

void ConsoleWrite(std::u16string_view text) {
  if (HasControlChars(text)) Console().Write(EscapeControlChars(text));
  else Console().Write(text);
}

void ConsoleWriteLn(std::u16string_view text) {
  if (HasControlChars(text)) Console().WriteLine(EscapeControlChars(text));
  else Console().WriteLine(text);
}

}  // namespace quillon
