// Reading a unit's declarations back: units the assembler and the library
// unit write give exactly the classes, bases and classes from outside they
// were written with; and the reader on its own, on text the writer would not
// make.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "class_builder.h"
#include "generator/naming/library_names.h"
#include "generator/unit/library_unit.h"
#include "generator/unit/unit_assembler.h"
#include "generator/unit/unit_reader.h"
#include "generator_support.h"
#include "support/text.h"

namespace quillon {
namespace {

using test::ClassBuilder;
using TClasses = std::vector<std::pair<std::u16string, std::u16string>>;  // internal name, base

TClasses Sorted(TClasses classes) {
  std::sort(classes.begin(), classes.end());
  return classes;
}

// What the reader gives of each class but its routines.
TClasses Pairs(const std::vector<TDeclaredClass>& classes) {
  TClasses pairs;
  for (const TDeclaredClass& declared : classes) pairs.emplace_back(declared.InternalName, declared.Base);
  return pairs;
}

std::string Shown(const TClasses& classes) {
  std::string out;
  for (const auto& [internal, base] : classes) out += ToUtf8(internal) + " -> " + ToUtf8(base) + "\n";
  return out;
}

TClassPieces Pieces(std::u16string internal_name, std::u16string simple_name) {
  TClassPieces pieces;
  pieces.InternalName = std::move(internal_name);
  pieces.SimpleName = std::move(simple_name);
  pieces.Uses = {u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes"};
  return pieces;
}

// Internal names whose JavaSignature literals need doubled quotes, #n codes
// or both, or hold a "#" or a letter beyond ASCII inside the quotes; a
// note line that looks like an entry of the block of classes from outside.
TEST(UnitReaderTest, AssembledUnitsReadBack) {
  std::vector<TClassPieces> pieces = {
      Pieces(u"p/It's", u"Its"),
      Pieces(u"'", u"Quote"),
      Pieces(u"p/Tab\tEnd\n", u"Tab"),
      Pieces(u"\x01", u"Control"),
      Pieces(u"p/#1", u"Hash"),
      Pieces(u"p/caf\u00e9$Inner", u"caf\u00e9_Inner"),
      Pieces(u"p/Other", u"x_Other"),
  };
  pieces.back().Renamed = true;
  TClasses written;
  for (const TClassPieces& piece : pieces) written.emplace_back(piece.InternalName, piece.SimpleName);
  const std::vector<std::u16string> outside = {u"q/Out", u"r/Far$Away", u"s/caf\u00e9"};
  const std::vector<std::u16string> note = {u"  p/LooksListed", u"A note."};

  const TUnitDeclarations library = ReadUnitDeclarations(
      test::UnitChars(AssembleUnit(u"Lib", pieces, TUnitLayout::Library, TGuidPolicy::NameBased, outside, note)));
  EXPECT_EQ(Pairs(library.Classes), written) << Shown(Pairs(library.Classes));
  EXPECT_EQ(library.Outside, outside);

  // The unit of one class, laid out the per-class way, with random GUIDs.
  for (const TClassPieces& piece : pieces) {
    const TUnitDeclarations one = ReadUnitDeclarations(
        test::UnitChars(AssembleUnit(u"p.One", {&piece, 1}, TUnitLayout::PerClass, TGuidPolicy::Random)));
    EXPECT_EQ(Pairs(one.Classes), (TClasses{{piece.InternalName, piece.SimpleName}})) << Shown(Pairs(one.Classes));
    EXPECT_TRUE(one.Outside.empty());
  }
}

// A library unit names its classes by its own rule: two classes of one
// simple name take package prefixes, a nested class follows its outer class,
// and classes from outside give way to the input's. What the unit reads back
// is what it says it declares.
TEST(UnitReaderTest, LibraryUnitReadsBackItsNames) {
  std::vector<std::unique_ptr<ClassBuilder>> builders;
  const auto add = [&](const char* name, const char* super_name = "java/lang/Object") {
    builders.push_back(std::make_unique<ClassBuilder>(name, super_name));
    return builders.back().get();
  };
  ClassBuilder* one_foo = add("a/one/Foo");
  one_foo->Method(0x0001, "peer", "()La/two/Foo;");
  one_foo->Method(0x0001, "take", "(Lq/Missing;)V");
  one_foo->Method(0x0001, "far", "(Lr/Far$Away;)V");
  one_foo->Method(0x0001, "namesake", "(Lt/Bar;)V");
  add("a/two/Foo");
  add("a/one/Bar");
  add("a/one/Foo$Inner");
  add("c/Outer$Nested$Deep");
  TLibraryUnit unit(u"Lib");
  for (const auto& builder : builders) unit.Add(*test::ParseClass(*builder));

  const TUnitDeclarations read = ReadUnitDeclarations(test::UnitChars(unit.BuildText()));
  const TLibraryNames names = unit.Names();
  TClasses declared;
  for (const std::u16string& internal : names.InternalNames())
    declared.emplace_back(internal, std::u16string(names.BaseName(internal)));
  const TClasses read_classes = Pairs(read.Classes);
  EXPECT_EQ(Sorted(read_classes), Sorted(declared)) << Shown(read_classes);
  EXPECT_EQ(read.Outside, (std::vector<std::u16string>{u"q/Missing", u"r/Far$Away", u"t/Bar"}));
  for (const auto& expected : TClasses{{u"a/one/Foo", u"one_Foo"},
                                       {u"a/two/Foo", u"two_Foo"},
                                       {u"a/one/Foo$Inner", u"one_Foo_Inner"},
                                       {u"c/Outer$Nested$Deep", u"Outer_Nested_Deep"},
                                       {u"r/Far$Away", u"Far_Away"},
                                       {u"a/one/Bar", u"Bar"},
                                       {u"t/Bar", u"t_Bar"}})
    EXPECT_NE(std::find(read_classes.begin(), read_classes.end(), expected), read_classes.end())
        << ToUtf8(expected.first) << "\n" << Shown(read_classes);

  // Given back as the names a using unit takes, they are the unit's own.
  const TLibraryNames given = TLibraryNames::Given(read.Classes);
  EXPECT_EQ(given.InternalNames(), names.InternalNames());
  for (const std::u16string& internal : names.InternalNames())
    EXPECT_EQ(given.BaseName(internal), names.BaseName(internal)) << ToUtf8(internal);
}

// What a unit's interfaces declare, for the units whose classes derive from
// them, read back from its text as the unit knew it when it was written:
// methods and constructors with their parameters, the accessors of fields
// (a setter's parameter from its property's line), by side, with those of
// the parent the unit declares, and JObject's at the end of every chain.
TEST(UnitReaderTest, RoutinesReadBackAsTheUnitKnowsThem) {
  ClassBuilder shape("base/Shape");
  shape.Method(0x0001, "<init>", "(I)V");
  shape.Method(0x0001, "draw", "(I)V");
  shape.Method(0x0009, "make", "(I)Lbase/Shape;");
  shape.Method(0x0001, "_getch", "()I");  // left out: the bridge would read it as an accessor
  shape.Field(0x0001, "width", "I");
  ClassBuilder circle("base/Circle", "base/Shape");
  circle.Method(0x0001, "draw", "(Ljava/lang/String;)V");
  circle.Method(0x0001, "resize", "(I)V");
  TLibraryUnit unit(u"Base");
  unit.Add(*test::ParseClass(shape));
  unit.Add(*test::ParseClass(circle));
  const TLibraryNames known = unit.Names();
  const TLibraryNames read = TLibraryNames::Given(ReadUnitDeclarations(test::UnitChars(unit.BuildText())).Classes);
  const struct {
    const char16_t* internal;
    bool class_side;
    const char16_t* name;
    const char16_t* params;
    bool other;  // a routine of the name with other parameters along the chain
  } rows[] = {
      {u"base/Shape", false, u"draw", u"(I)", false},
      {u"base/Shape", false, u"DRAW", u"(J)", true},
      {u"base/Shape", true, u"draw", u"(J)", false},  // no such routine on the class side
      {u"base/Shape", true, u"make", u"(I)", false},
      {u"base/Shape", true, u"make", u"(Ljava/lang/String;)", true},
      {u"base/Shape", true, u"init", u"(I)", true},   // JObjectClass's init
      {u"base/Shape", false, u"_Getwidth", u"()", false},
      {u"base/Shape", false, u"_Setwidth", u"(I)", false},
      {u"base/Shape", false, u"_Setwidth", u"(J)", true},
      {u"base/Shape", false, u"_getch", u"(I)", false},
      {u"base/Shape", false, u"toString", u"()", false},
      {u"base/Shape", false, u"toString", u"(I)", true},
      {u"base/Shape", false, u"&wait", u"(J)", true},
      {u"base/Circle", false, u"resize", u"(I)", false},
      {u"base/Circle", false, u"draw", u"(I)", true},  // its own draw(String)
      {u"base/Circle", false, u"draw", u"(Ljava/lang/String;)", true},  // Shape's draw(int)
      {u"base/Circle", true, u"make", u"(J)", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(ToUtf8(row.internal) + " " + ToUtf8(row.name) + ToUtf8(row.params));
    for (const TLibraryNames* names : {&known, &read}) {
      const auto routines = names->RoutinesOf(row.internal);
      ASSERT_NE(routines, nullptr);
      EXPECT_EQ(routines->HasOtherParameters(row.class_side, row.name, row.params), row.other)
          << (names == &known ? "as made" : "as read back");
    }
  }
}

// Lines the writer would not write, alone. Each text is read with LF line
// ends and with CR LF, the way units are saved: both read alike.
TEST(UnitReaderTest, TextTheWriterWouldNotMake) {
  const struct {
    const char* what;
    std::u16string text;  // lines ended by LF
    TClasses classes;
    std::vector<std::u16string> outside;
  } cases[] = {
      {"well-formed", u"  [JavaSignature('a/B')]\n  JB = interface(JObject)\n", {{u"a/B", u"B"}}, {}},
      {"codes and doubled quotes", u"  [JavaSignature('it''s'#10'x'#9)]\n  JIts = interface(JObject)\n",
       {{u"it's\nx\t", u"Its"}}, {}},
      {"a # inside quotes is a character", u"  [JavaSignature('#65')]\n  JA = interface(JObject)\n",
       {{u"#65", u"A"}}, {}},
      {"empty literal", u"  [JavaSignature('')]\n  JE = interface(JObject)\n", {{u"", u"E"}}, {}},
      {"no last line end", u"  [JavaSignature('a/B')]\n  JB = interface(JObject)", {{u"a/B", u"B"}}, {}},
      // Malformed literals: the class is not read.
      {"unclosed quote", u"  [JavaSignature('a/B)]\n  JB = interface(JObject)\n", {}, {}},
      {"# without digits", u"  [JavaSignature(#)]\n  JB = interface(JObject)\n", {}, {}},
      {"code beyond 16 bits", u"  [JavaSignature(#65536)]\n  JB = interface(JObject)\n", {}, {}},
      {"six digits", u"  [JavaSignature(#000065)]\n  JB = interface(JObject)\n", {}, {}},
      {"text outside quotes", u"  [JavaSignature('a' x 'b')]\n  JB = interface(JObject)\n", {}, {}},
      {"unquoted", u"  [JavaSignature(a/B)]\n  JB = interface(JObject)\n", {}, {}},
      // Lines that are not the writer's.
      {"three spaces", u"   [JavaSignature('a/B')]\n  JB = interface(JObject)\n", {}, {}},
      {"after the bracket", u"  [JavaSignature('a/B')] \n  JB = interface(JObject)\n", {}, {}},
      {"heading not next", u"  [JavaSignature('a/B')]\n\n  JB = interface(JObject)\n", {}, {}},
      {"binding class next", u"  [JavaSignature('a/B')]\n  TJB = class(TJavaGenericImport<JBClass, JB>)\n",
       {}, {}},
      {"no base", u"  [JavaSignature('a/B')]\n  J = interface(JObject)\n", {}, {}},
      {"no interface", u"  [JavaSignature('a/B')]\n  JB = class(JObject)\n", {}, {}},
      {"heading without signature", u"  JB = interface(JObject)\n", {}, {}},
      // The block of classes from outside.
      {"outside block ended by an empty line",
       u"// Declared here without members, from outside the input (give their archives with\n"
       u"// --uses, or their units with --map, to have them in full):\n"
       u"//   q/Out\n//   r/Far$Away\n\n//   s/After\ninterface\n",
       {}, {u"q/Out", u"r/Far$Away"}},
      {"outside block ended by interface",
       u"// Declared here without members, from outside the input\n//   q/Out\ninterface\n//   s/After\n",
       {}, {u"q/Out"}},
      {"outside block to the end", u"// Declared here without members, from outside the input\n//   q/Out",
       {}, {u"q/Out"}},
      {"entries before the block", u"//   q/Before\n// Declared here without members, from outside the input\n",
       {}, {}},
      {"entry of one space less", u"// Declared here without members, from outside the input\n//  q/Out\n", {}, {}},
  };
  for (const auto& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? ", CR LF" : ", LF"));
      std::u16string text;
      for (char16_t ch : c.text) {
        if (ch == u'\n' && crlf) text.push_back(u'\r');
        text.push_back(ch);
      }
      const TUnitDeclarations read = ReadUnitDeclarations(text);
      EXPECT_EQ(Pairs(read.Classes), c.classes) << Shown(Pairs(read.Classes));
      EXPECT_EQ(read.Outside, c.outside);
    }
  }
}

}  // namespace
}  // namespace quillon
