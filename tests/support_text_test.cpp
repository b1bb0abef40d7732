#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/text.h"

namespace quillon {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// The ordinal order of unit lines and the equality of map keys: the same
// answers as the standard comparison, at every position of the first
// difference (the block of four and the characters after it), for
// characters above 0x7FFF (unsigned, not bytes in memory order) and for
// texts that are prefixes of each other.
TEST(TextTest, CompareTextOrdersAsTheStandardDoes) {
  const std::u16string base = u"    function getLabel(index : Integer) : JString; cdecl;";
  std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"", u""},          {u"", u"a"},         {u"abc", u"abc"},    {u"abc", u"abd"},
      {u"abcd", u"abc"},   {u"\u00FF", u"\u0100"}, {u"a\uFFFF", u"a\u0001"}, {u"\u8000x", u"\u7FFFx"},
  };
  for (std::size_t at = 0; at < base.size(); ++at) {
    std::u16string other = base;
    other[at] = static_cast<char16_t>(other[at] + 1);
    cases.emplace_back(base, other);
    cases.emplace_back(base.substr(0, at), base);
  }
  for (const auto& [a, b] : cases) {
    SCOPED_TRACE(ToUtf8(a) + " | " + ToUtf8(b));
    EXPECT_EQ(Sign(CompareText(a, b)), Sign(std::u16string_view(a).compare(b)));
    EXPECT_EQ(Sign(CompareText(b, a)), Sign(std::u16string_view(b).compare(a)));
    EXPECT_EQ(TTextEqual{}(a, b), a == b);
  }
}

TEST(TextTest, SameTextIgnoresLetterCaseOnly) {
  const struct {
    std::u16string_view a, b;
    bool same;
  } cases[] = {
      {u"", u"", true},
      {u"JString", u"JString", true},
      {u"JString", u"jSTRING", true},
      {u"\u00C4rger", u"\u00E4RGER", true},  // Latin-1 letters fold too
      {u"\u00D7", u"\u00F7", false},         // the multiplication sign is no letter
      {u"JString", u"JStrin", false},
      {u"JString", u"JStrinh", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.a) + " | " + ToUtf8(c.b));
    EXPECT_EQ(SameText(c.a, c.b), c.same);
    EXPECT_EQ(TFoldedEqual{}(c.a, c.b), c.same);
    if (c.same) {
      EXPECT_EQ(TFoldedHash{}(c.a), TFoldedHash{}(c.b));
    }
  }
}

// The maps' hash reads every character, whole words and the tail alike: a
// text that differs in any one place hashes apart, and a view hashes as a
// copy of its characters does, wherever it stands in memory.
TEST(TextTest, TextHashSeesEveryCharacter) {
  const std::u16string backing = u"xjava/lang/invoke/MethodHandles$Lookup.classx";
  for (std::size_t length = 0; length + 2 <= backing.size(); ++length) {
    const std::u16string_view view(backing.data() + 1, length);
    const std::u16string copy(view);
    const std::size_t hash = TTextHash{}(view);
    EXPECT_EQ(hash, TTextHash{}(copy)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::u16string changed = copy;
      changed[at] = static_cast<char16_t>(changed[at] ^ 0x0100);
      EXPECT_NE(hash, TTextHash{}(changed)) << "length " << length << ", at " << at;
    }
    EXPECT_NE(hash, TTextHash{}(copy + u'\0')) << length;
  }
}

}  // namespace
}  // namespace quillon
