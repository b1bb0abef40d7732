#include <gtest/gtest.h>

#include <string>

#include "generator/members/uses_list.h"
#include "support/format.h"

namespace quillon {
namespace {

std::u16string UnitName(int n) {
  std::u16string name = u"Lib.Unit";
  AppendDecimal(name, n);
  return name;
}

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return text;
}

// A short list is walked and a long one indexed: whatever its length, every
// entry is found in any letter case, and nothing else is, also after an
// entry is removed and the list shrinks back.
TEST(UsesListTest, FindsEntriesInAnyCaseAtEveryLength) {
  for (int length = 0; length <= 40; ++length) {
    TUsesListOfUnits uses;
    for (int i = 0; i < length; ++i) uses.Add(UnitName(i));
    ASSERT_EQ(uses.size(), static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
      EXPECT_TRUE(uses.Contains(UnitName(i))) << length << " " << i;
      EXPECT_TRUE(uses.Contains(Upper(UnitName(i)))) << length << " " << i;
    }
    EXPECT_FALSE(uses.Contains(UnitName(length))) << length;
    EXPECT_FALSE(uses.Contains(u"Lib.Unit")) << length;
    if (length == 0) continue;
    uses.Remove(Upper(UnitName(0)));
    EXPECT_FALSE(uses.Contains(UnitName(0))) << length;
    for (int i = 1; i < length; ++i) EXPECT_TRUE(uses.Contains(UnitName(i))) << length << " " << i;
    uses.Add(UnitName(0));
    EXPECT_TRUE(uses.Contains(UnitName(0))) << length;
    EXPECT_EQ(uses[uses.size() - 1], UnitName(0)) << length;
  }
}

}  // namespace
}  // namespace quillon
