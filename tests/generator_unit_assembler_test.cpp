// The text around the pieces of a unit's classes: the per-class and the
// library layout, and the two GUID policies.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "generator/types/type_mapping.h"
#include "generator/unit/guid.h"
#include "generator/unit/unit_assembler.h"
#include "generator_support.h"
#include "support/text.h"

namespace quillon {
namespace {

using test::SplitCrLf;
using test::SplitUnit;

TClassPieces Pieces(const char* internal_name, const char* simple_name, std::vector<const char*> extra_uses = {}) {
  TClassPieces pieces;
  pieces.InternalName = Ascii(internal_name);
  pieces.UnitName = DottedClassName(Ascii(internal_name));
  pieces.SimpleName = Ascii(simple_name);
  pieces.Uses = {u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes"};
  for (const char* unit : extra_uses) pieces.Uses.Add(Ascii(unit));
  return pieces;
}

std::vector<std::string> Lines(std::string_view bytes) { return SplitCrLf(test::UnitUtf8(bytes)); }

// A class that refers to itself does not name its own unit, wherever it
// stands in the list and in whatever letter case; the last written unit
// ends the clause with ";".
TEST(UnitAssemblerTest, PerClassUnitLeavesItsOwnUnitOut) {
  const struct {
    std::vector<const char*> uses;
    std::vector<std::string> written;
  } cases[] = {
      {{"p.Self"}, {"  AndroidAPI.JNIBridge,", "  Androidapi.JNI.JavaTypes;"}},
      {{"p.SELF", "q.Other"}, {"  AndroidAPI.JNIBridge,", "  Androidapi.JNI.JavaTypes,", "  q.Other;"}},
      {{"q.Other", "p.Self"}, {"  AndroidAPI.JNIBridge,", "  Androidapi.JNI.JavaTypes,", "  q.Other;"}},
      {{"q.Other"}, {"  AndroidAPI.JNIBridge,", "  Androidapi.JNI.JavaTypes,", "  q.Other;"}},
  };
  for (const auto& c : cases) {
    const TClassPieces pieces = Pieces("p/Self", "Self", c.uses);
    const std::string text = AssembleUnit(u"p.Self", {&pieces, 1}, TUnitLayout::PerClass, TGuidPolicy::Random);
    EXPECT_EQ(SplitUnit(test::UnitUtf8(text)).uses, c.written) << c.uses.back();
  }
}

TEST(UnitAssemblerTest, LibraryLayout) {
  std::vector<TClassPieces> pieces = {Pieces("a/Foo", "Foo", {"x.Y"}), Pieces("b/Foo", "b_Foo", {"x.y", "z.Z"})};
  pieces[1].Renamed = true;
  pieces[0].Constants = {{u"A", u"1"}};
  pieces[1].Constants = {{u"B", u"'b'"}};
  const std::string text = AssembleUnit(u"Lib", pieces, TUnitLayout::Library, TGuidPolicy::NameBased);
  const std::vector<std::string> lines = Lines(text);
  const auto at = [&](const std::string& line) {
    const auto found = std::find(lines.begin(), lines.end(), line);
    EXPECT_NE(found, lines.end()) << line << "\n" << test::UnitUtf8(text);
    return found - lines.begin();
  };
  // The units of all classes, each once in any letter case.
  EXPECT_EQ(SplitUnit(test::UnitUtf8(text)).uses,
            (std::vector<std::string>{"  AndroidAPI.JNIBridge,", "  Androidapi.JNI.JavaTypes,", "  x.Y,", "  z.Z;"}));
  // Both interfaces of every class declared ahead, then the classes in order,
  // the renamed one under its Java name; one constant section for all.
  const auto forward = at("  JFooClass = interface;");
  EXPECT_EQ(at("  JFoo = interface;"), forward + 1);
  EXPECT_EQ(at("  Jb_FooClass = interface;"), forward + 2);
  EXPECT_EQ(at("  Jb_Foo = interface;"), forward + 3);
  EXPECT_LT(at("  TJFoo = class(TJavaGenericImport<JFooClass, JFoo>)"), at("  // b/Foo"));
  EXPECT_EQ(at("  Jb_FooClass = interface(JObjectClass)"), at("  // b/Foo") + 1);
  EXPECT_EQ(at("const"), at("  TJFooA = 1;") - 1);
  EXPECT_EQ(at("  TJb_FooB = 'b';"), at("  TJFooA = 1;") + 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "const"), 1);
}

// Name-based GUIDs come from the unit name and the class, whichever the
// layout: the same input gives the same text, and every interface its own
// GUID. Random ones are new on every call.
TEST(UnitAssemblerTest, GuidPolicies) {
  const TClassPieces pieces = Pieces("p/Self", "Self");
  const auto guids = [&](TUnitLayout layout, TGuidPolicy policy) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(AssembleUnit(u"p.Self", {&pieces, 1}, layout, policy)))
      if (line.starts_with("    ['{")) found.push_back(line);
    return found;
  };
  for (TUnitLayout layout : {TUnitLayout::PerClass, TUnitLayout::Library}) {
    const std::vector<std::string> named = guids(layout, TGuidPolicy::NameBased);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_NE(named[0], named[1]);
    EXPECT_EQ(guids(layout, TGuidPolicy::NameBased), named);
    EXPECT_EQ(named[1], "    ['" + ToUtf8(NameGuidText(u"p.Self/p/Self")) + "']");
    EXPECT_EQ(named[0], "    ['" + ToUtf8(NameGuidText(u"p.Self/p/Self/Class")) + "']");
    const std::vector<std::string> random = guids(layout, TGuidPolicy::Random);
    ASSERT_EQ(random.size(), 2u);
    for (const std::string& line : random) EXPECT_TRUE(std::regex_match(line, test::GuidLinePattern())) << line;
    EXPECT_NE(guids(layout, TGuidPolicy::Random), random);
  }
}

}  // namespace
}  // namespace quillon
