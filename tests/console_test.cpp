// The console encoder takes printable ASCII in blocks and everything else one
// code unit at a time; whatever the mix, its output must equal the plain
// escaping followed by UTF-8 encoding.

#include <gtest/gtest.h>

#include <string>

#include "classfile/listing.h"
#include "support/console.h"
#include "support/text.h"

namespace quillon {
namespace {

TEST(ConsoleEncoding, EveryMixOfSpecialCharactersAndBlocks) {
  const std::u16string specials[] = {u"\t", u"\x1F", u"\x7F", u"\u00E9", u"\u20AC",
                                     u"\U0001F600", u"\xD800", u"\xDC00", u"\x0081"};
  for (const std::u16string& special : specials) {
    for (std::size_t length = 0; length <= 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::u16string text(length, u'a');
        text.insert(at, special);
        text.append(u"tail text of 17 ch");
        ScopedConsoleCapture capture;
        ConsoleWriteLn(text);
        EXPECT_EQ(capture.Text(), ToUtf8(EscapeControlChars(text)) + "\n")
            << "special at " << at << " of " << length;
      }
    }
  }
}

}  // namespace
}  // namespace quillon
