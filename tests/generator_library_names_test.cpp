// Names and GUIDs of library units (one unit for a whole input).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/naming/library_names.h"
#include "generator/unit/guid.h"
#include "support/text.h"

namespace quillon {
namespace {

TEST(LibraryGuidTest, NameBasedGuidsFollowVersionFive) {
  // Expected values computed independently with Python's uuid module:
  //   ns = uuid.UUID("3c1f9e52-7a04-4bd1-8e6c-25f0931d4a67")  # kNamespace of generator/unit/guid.cpp
  //   "{" + str(uuid.uuid5(ns, name)).upper() + "}"           # uuid5 hashes the name's UTF-8
  const struct {
    std::u16string name;
    const char* guid;
  } cases[] = {
      {u"Lib/com/example/Widget", "{3EE401A8-597B-5937-B0C0-C14E037DF7AA}"},
      {u"Lib/caf\u00e9", "{263A03E0-D280-59E9-AAC7-0BF804AB072F}"},  // two UTF-8 bytes
      {u"Lib/p/\U0001D11E", "{47E32B02-0FA9-5E7E-ACA2-74034D0E6CA7}"},  // a surrogate pair, four bytes
      {u"a", "{11A60D28-5574-576D-8925-6A28ED8CC86F}"},
      {u"A", "{051AC4D4-1BC8-542D-A43E-1EAEC140BD5C}"},
      {u"", "{2BD42DB5-DD13-509F-95E6-71954B681EA9}"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(NameGuidText(c.name)), c.guid) << ToUtf8(c.name);
}

TEST(LibraryNamesTest, PrefixRule) {
  const struct Case {
    const char* what;
    std::vector<std::u16string> classes;
    std::vector<std::u16string> taken;
    std::vector<std::pair<std::u16string, std::u16string>> expected;  // internal name -> base name
  } cases[] = {
      {"no clash", {u"a/b/Foo", u"a/b/Bar"}, {}, {{u"a/b/Foo", u"Foo"}, {u"a/b/Bar", u"Bar"}}},
      {"a taken bridge name keeps its name",
       {u"com/google/common/base/Function"},
       {u"JFunction"},
       {{u"com/google/common/base/Function", u"base_Function"}}},
      {"same simple name: every class of the group gets the shortest prefix",
       {u"x/one/Foo", u"y/two/Foo"},
       {},
       {{u"x/one/Foo", u"one_Foo"}, {u"y/two/Foo", u"two_Foo"}}},
      {"letter case counts as the same name",
       {u"p/a/Node", u"q/b/NODE"},
       {},
       {{u"p/a/Node", u"a_Node"}, {u"q/b/NODE", u"b_NODE"}}},
      {"a longer prefix when the last segments agree",
       {u"x/util/Foo", u"y/util/Foo"},
       {},
       {{u"x/util/Foo", u"x_util_Foo"}, {u"y/util/Foo", u"y_util_Foo"}}},
      {"nested classes follow their outer class",
       {u"x/one/Foo", u"x/one/Foo$Builder", u"y/two/Foo", u"y/two/Foo$Builder", u"z/Other$Inner$Deep"},
       {},
       {{u"x/one/Foo$Builder", u"one_Foo_Builder"},
        {u"y/two/Foo$Builder", u"two_Foo_Builder"},
        {u"z/Other$Inner$Deep", u"Other_Inner_Deep"}}},
      {"numbers when no prefix helps, in ordinal order",
       {u"p/Foo_Bar", u"p/Foo$Bar"},
       {},
       {{u"p/Foo$Bar", u"Foo_Bar"}, {u"p/Foo_Bar", u"Foo_Bar_2"}}},
      {"a default-package class against a taken name", {u"Foo"}, {u"JFoo"}, {{u"Foo", u"Foo_2"}}},
      {"an outer class renamed takes its nested classes along",
       {u"q/Foo$Bar", u"Foo"},
       {},
       {{u"Foo", u"Foo"}, {u"q/Foo$Bar", u"q_Foo_Bar"}}},
      {"a dollar sign at the start nests nothing", {u"p/$Proxy1"}, {}, {{u"p/$Proxy1", u"_Proxy1"}}},
      // Pascal sees JConstantClass twice: the class whose class-side name
      // meets the other's name takes the prefix.
      {"a class-side name meets another class's name",
       {u"org/bcel/Constant", u"org/bcel/ConstantClass"},
       {},
       {{u"org/bcel/Constant", u"bcel_Constant"}, {u"org/bcel/ConstantClass", u"ConstantClass"}}},
  };
  for (const Case& c : cases) {
    // The order classes arrive in does not matter.
    for (bool reversed : {false, true}) {
      std::vector<std::u16string> classes = c.classes;
      if (reversed) std::reverse(classes.begin(), classes.end());
      const TLibraryNames names(classes, c.taken);
      for (const auto& [internal, base] : c.expected)
        EXPECT_EQ(ToUtf8(names.BaseName(internal)), ToUtf8(base)) << c.what << ": " << ToUtf8(internal);
    }
  }
}

// The input's classes are named among themselves; classes declared for
// others' sake give way to them. Referring to one more outside class renames
// nothing of the input.
TEST(LibraryNamesTest, OwnClassesKeepTheirNames) {
  const TLibraryNames alone({u"com/acme/Optional", u"com/acme/Money"}, {}, {u"JObject"});
  const TLibraryNames referring({u"com/acme/Optional", u"com/acme/Money"}, {u"okio/Optional", u"okio/Buffer"},
                                {u"JObject"});
  for (const TLibraryNames* names : {&alone, &referring}) {
    EXPECT_EQ(names->BaseName(u"com/acme/Optional"), u"Optional");
    EXPECT_EQ(names->BaseName(u"com/acme/Money"), u"Money");
  }
  EXPECT_EQ(referring.BaseName(u"okio/Optional"), u"okio_Optional");
  EXPECT_EQ(referring.BaseName(u"okio/Buffer"), u"Buffer");
  EXPECT_EQ(referring.InternalNames(), (std::vector<std::u16string>{u"com/acme/Money", u"com/acme/Optional",
                                                                    u"okio/Buffer", u"okio/Optional"}));
}

TEST(LibraryNamesTest, OrderAndRenamedMark) {
  const TLibraryNames names({u"b/Foo", u"a/Foo", u"a/Bar", u"a/Bar"}, {});
  EXPECT_EQ(names.InternalNames(), (std::vector<std::u16string>{u"a/Bar", u"a/Foo", u"b/Foo"}));
  EXPECT_FALSE(names.Renamed(u"a/Bar"));
  EXPECT_TRUE(names.Renamed(u"a/Foo"));
  EXPECT_FALSE(names.Declares(u"c/Baz"));
  EXPECT_EQ(names.BaseName(u"c/Baz"), u"");
}

}  // namespace
}  // namespace quillon
