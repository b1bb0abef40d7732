// Reading a unit back: units the assembler and the library unit write are
// accepted and give exactly the classes, bases, classes from outside and
// uses clause they were written with, however the bytes come in; text the
// writer would not make is refused with the reason, never half read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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

// The reader's verdict on `bytes` fed in parts of `part` bytes (0: whole).
struct TRead {
  bool accepted = false;
  std::u16string fault;
  TUnitDeclarations declarations;
  bool uses_read = false;
};

TRead Read(std::string_view bytes, std::u16string unit_name = u"Lib", std::size_t part = 0) {
  TUnitReader reader(std::move(unit_name));
  if (part == 0) part = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += part) reader.Feed(bytes.substr(at, part));
  reader.Finish();
  return {reader.Accepted(), reader.Fault(), reader.TakeDeclarations(), reader.UsesRead()};
}

// Read whole, a byte at a time and in parts of 7 bytes: all three alike.
TRead ReadAllWays(std::string_view bytes, const std::u16string& unit_name = u"Lib") {
  TRead whole = Read(bytes, unit_name);
  for (const std::size_t part : {std::size_t{1}, std::size_t{7}}) {
    const TRead parts = Read(bytes, unit_name, part);
    EXPECT_EQ(parts.accepted, whole.accepted) << part;
    EXPECT_EQ(ToUtf8(parts.fault), ToUtf8(whole.fault)) << part;
    EXPECT_EQ(Pairs(parts.declarations.Classes), Pairs(whole.declarations.Classes)) << part;
    EXPECT_EQ(parts.declarations.Outside, whole.declarations.Outside) << part;
    EXPECT_EQ(parts.declarations.Uses, whole.declarations.Uses) << part;
  }
  return whole;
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

  pieces.front().Uses.Add(u"Other.type.Units");
  const TRead library =
      ReadAllWays(AssembleUnit(u"Lib", pieces, TUnitLayout::Library, TGuidPolicy::NameBased, outside, note));
  EXPECT_TRUE(library.accepted) << ToUtf8(library.fault);
  EXPECT_EQ(Pairs(library.declarations.Classes), written) << Shown(Pairs(library.declarations.Classes));
  EXPECT_EQ(library.declarations.Outside, outside);
  EXPECT_TRUE(library.uses_read);
  EXPECT_EQ(library.declarations.Uses,
            (std::vector<std::u16string>{u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes", u"Other.type.Units"}));

  // The unit of one class, laid out the per-class way, with random GUIDs,
  // and a name with a reserved word, escaped in its unit line.
  for (const TClassPieces& piece : pieces) {
    const TRead one = ReadAllWays(AssembleUnit(u"p.type.One", {&piece, 1}, TUnitLayout::PerClass, TGuidPolicy::Random),
                                  u"P.Type.one");
    EXPECT_TRUE(one.accepted) << ToUtf8(one.fault);
    EXPECT_EQ(Pairs(one.declarations.Classes), (TClasses{{piece.InternalName, piece.SimpleName}}))
        << Shown(Pairs(one.declarations.Classes));
    EXPECT_TRUE(one.declarations.Outside.empty());
  }
  // A unit of no class at all.
  EXPECT_TRUE(ReadAllWays(AssembleUnit(u"Lib", {}, TUnitLayout::Library, TGuidPolicy::NameBased)).accepted);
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

  const TRead read_back = ReadAllWays(unit.BuildText());
  ASSERT_TRUE(read_back.accepted) << ToUtf8(read_back.fault);
  const TUnitDeclarations& read = read_back.declarations;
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
  const TRead whole = Read(unit.BuildText(), u"Base");
  ASSERT_TRUE(whole.accepted) << ToUtf8(whole.fault);
  const TLibraryNames read = TLibraryNames::Given(whole.declarations.Classes);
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

// A unit as the writer lays it out around `header` (lines before
// "interface"), `uses` (the lines of the uses clause) and `body` (lines of
// the type and constant sections), every line ended by LF.
std::string Skeleton(std::string_view header, std::string_view body, std::string_view uses = "  AndroidAPI.JNIBridge;\n",
                     std::string_view unit_line = "unit Lib;") {
  return "//\n// Generated by Quillon v1.4 20240101 - 000000\n" + std::string(80, '/') + "\n" + std::string(unit_line) +
         "\n\n" + std::string(header) + "interface\n\nuses\n" + std::string(uses) + "\ntype\n" + std::string(body) +
         "implementation\n\nend.\n";
}

// Lines the writer would not write, each in a unit as the writer lays it out.
// Each text is read with LF line ends and with CR LF, the way units are
// saved: both read alike. A class is read, or the unit refused, never a line
// passed over that says what the unit declares.
TEST(UnitReaderTest, TextTheWriterWouldNotMake) {
  constexpr std::string_view kHeading = "  JB = interface(JObject)\n";
  const struct {
    const char* what;
    std::string text;  // lines ended by LF
    TClasses classes;
    std::vector<std::u16string> outside;
    const char* fault;  // empty: accepted
  } cases[] = {
      {"well-formed", Skeleton("", "  [JavaSignature('a/B')]\n  JB = interface(JObject)\n"), {{u"a/B", u"B"}}, {}, ""},
      {"codes and doubled quotes", Skeleton("", "  [JavaSignature('it''s'#10'x'#9)]\n  JIts = interface(JObject)\n"),
       {{u"it's\nx\t", u"Its"}}, {}, ""},
      {"a # inside quotes is a character", Skeleton("", "  [JavaSignature('#65')]\n  JA = interface(JObject)\n"),
       {{u"#65", u"A"}}, {}, ""},
      {"a parent from another unit",
       Skeleton("", "  [JavaSignature('a/B')]\n  JB = interface(Androidapi.JNI.JavaTypes.JEnum)\n"),
       {{u"a/B", u"B"}}, {}, ""},
      {"a heading without signature (a class-side interface)", Skeleton("", std::string(kHeading)), {}, {}, ""},
      {"three spaces: a member's line", Skeleton("", "   [JavaSignature('a/B')]\n" + std::string(kHeading)), {}, {},
       ""},
      {"empty lines after end.", Skeleton("", "") + "\n\n", {}, {}, ""},
      // Malformed literals.
      {"unclosed quote", Skeleton("", "  [JavaSignature('a/B)]\n" + std::string(kHeading)), {}, {},
       "line 12 is a JavaSignature line the unit writer does not write"},
      {"# without digits", Skeleton("", "  [JavaSignature(#)]\n" + std::string(kHeading)), {}, {},
       "line 12 is a JavaSignature line the unit writer does not write"},
      {"code beyond 16 bits", Skeleton("", "  [JavaSignature(#65536)]\n" + std::string(kHeading)), {}, {},
       "line 12 is a JavaSignature line the unit writer does not write"},
      {"six digits", Skeleton("", "  [JavaSignature(#000065)]\n" + std::string(kHeading)), {}, {},
       "line 12 is a JavaSignature line the unit writer does not write"},
      {"text outside quotes", Skeleton("", "  [JavaSignature('a' x 'b')]\n" + std::string(kHeading)), {}, {},
       "line 12 is a JavaSignature line the unit writer does not write"},
      {"unquoted", Skeleton("", "  [JavaSignature(a/B)]\n" + std::string(kHeading)), {}, {},
       "line 12 is a JavaSignature line the unit writer does not write"},
      {"after the bracket", Skeleton("", "  [JavaSignature('a/B')] \n" + std::string(kHeading)), {}, {},
       "line 12 is a JavaSignature line the unit writer does not write"},
      // What must follow a JavaSignature line.
      {"heading not next", Skeleton("", "  [JavaSignature('a/B')]\n\n" + std::string(kHeading)), {}, {},
       "line 13 is not the interface heading the JavaSignature line of a/B is followed by"},
      {"binding class next",
       Skeleton("", "  [JavaSignature('a/B')]\n  TJB = class(TJavaGenericImport<JBClass, JB>)\n"), {}, {},
       "line 13 is not the interface heading the JavaSignature line of a/B is followed by"},
      {"no base", Skeleton("", "  [JavaSignature('a/B')]\n  J = interface(JObject)\n"), {}, {},
       "line 13 declares J, which is no name the unit writer gives a class"},
      {"a base that is no identifier", Skeleton("", "  [JavaSignature('a/B')]\n  JFunc-tion = interface(JObject)\n"),
       {}, {}, "line 13 declares JFunc-tion, which is no name the unit writer gives a class"},
      {"a base of a space", Skeleton("", "  [JavaSignature('a/B')]\n  JNo de = interface(JObject)\n"), {}, {},
       "line 13 declares JNo de, which is no name the unit writer gives a class"},
      {"a name too long with Class",
       Skeleton("", "  [JavaSignature('a/B')]\n  J" + std::string(250, 'x') + " = interface(JObject)\n"), {}, {},
       "line 13 declares Jxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..., which is "
       "no name the unit writer gives a class"},
      {"the bridge's JObject", Skeleton("", "  [JavaSignature('a/B')]\n  JObject = interface(JObject)\n"), {}, {},
       "line 13 declares JObject, a name of the bridge"},
      {"the bridge's JObjectClass", Skeleton("", "  [JavaSignature('a/B')]\n  JOBJECTCLASS = interface(JObject)\n"),
       {}, {}, "line 13 declares JOBJECTCLASS, a name of the bridge"},
      {"no interface", Skeleton("", "  [JavaSignature('a/B')]\n  JB = class(JObject)\n"), {}, {},
       "line 13 is not the interface heading the JavaSignature line of a/B is followed by"},
      {"a parent that is no type", Skeleton("", "  [JavaSignature('a/B')]\n  JB = interface(J B)\n"), {}, {},
       "line 13 is not the interface heading the JavaSignature line of a/B is followed by"},
      {"no parent", Skeleton("", "  [JavaSignature('a/B')]\n  JB = interface\n"), {}, {},
       "line 13 is not the interface heading the JavaSignature line of a/B is followed by"},
      {"one base for two classes, letter case aside",
       Skeleton("", "  [JavaSignature('a/B')]\n  JB = interface(JObject)\n  [JavaSignature('c/B')]\n"
                    "  Jb = interface(JObject)\n"),
       {}, {}, "line 15 declares Jb a second time, letter case aside"},
      {"one class twice",
       Skeleton("", "  [JavaSignature('a/B')]\n  JB = interface(JObject)\n  [JavaSignature('a/B')]\n"
                    "  JC = interface(JObject)\n"),
       {}, {}, "line 14 declares the class a/B a second time"},
      {"a signature as the last line",
       Skeleton("", "").substr(0, Skeleton("", "").find("implementation")) + "  [JavaSignature('a/B')]", {}, {},
       "it ends at line 12, before the closing \"end.\""},
      // The block of classes from outside, and the rest of the header.
      {"outside block ended by an empty line",
       Skeleton("// Declared here without members, from outside the input (give their archives with\n"
                "// --uses, or their units with --map, to have them in full):\n"
                "//   q/Out\n//   r/Far$Away\n\n//   s/After\n",
                ""),
       {}, {u"q/Out", u"r/Far$Away"}, ""},
      {"outside block ended by interface",
       Skeleton("// Declared here without members, from outside the input\n//   q/Out\n", ""), {}, {u"q/Out"}, ""},
      {"entries before the block",
       Skeleton("//   q/Before\n// Declared here without members, from outside the input\n", ""), {}, {}, ""},
      {"entry of one space less",
       Skeleton("// Declared here without members, from outside the input\n//  q/Out\n", ""), {}, {}, ""},
      {"code before interface", Skeleton("const X = 1;\n", ""), {}, {},
       "line 6 stands before the interface section and is no comment"},
      // The banner and the unit line.
      {"no banner", Skeleton("", "").substr(3), {}, {}, "line 1 is not the first line of a unit's banner"},
      {"another program's banner", "//\n// Generated by Other v1\n" + Skeleton("", "").substr(std::strlen("//\n// Generated by Quillon v1.4 20240101 - 000000\n")),
       {}, {}, "line 2 is not the banner line that names the program"},
      {"a short rule", "//\n// Generated by Quillon v1.4\n" + std::string(79, '/') + "\nunit Lib;\n", {}, {},
       "line 3 is not the banner's rule"},
      {"another unit", Skeleton("", "", "  AndroidAPI.JNIBridge;\n", "unit Other;"), {}, {},
       "line 4 names the unit Other, not Lib"},
      {"the unit's name in another letter case", Skeleton("", "", "  AndroidAPI.JNIBridge;\n", "unit LIB;"), {}, {},
       ""},
      {"no unit name", Skeleton("", "", "  AndroidAPI.JNIBridge;\n", "unit ;"), {}, {}, "line 4 names no unit: "},
      {"no semicolon", Skeleton("", "", "  AndroidAPI.JNIBridge;\n", "unit Lib"), {}, {}, "line 4 is not the unit line"},
      {"program", Skeleton("", "", "  AndroidAPI.JNIBridge;\n", "program Lib;"), {}, {}, "line 4 is not the unit line"},
      // The uses clause.
      {"a uses entry that is no unit", Skeleton("", "", "  AndroidAPI.JNIBridge,\n  1x;\n"), {}, {},
       "line 10 is not a unit of the uses clause"},
      {"a uses clause without its end", Skeleton("", "", "  AndroidAPI.JNIBridge,\n"), {}, {},
       "line 10 is not a unit of the uses clause"},
      {"no uses clause",
       "//\n// Generated by Quillon v1.4\n" + std::string(80, '/') + "\nunit Lib;\n\ninterface\n\ntype\nimplementation\n\nend.\n",
       {}, {}, "line 8 is not the uses clause"},
      // The end.
      {"no end.", Skeleton("", "").substr(0, Skeleton("", "").size() - 5), {}, {},
       "it ends at line 13, before the closing \"end.\""},
      {"cut within end.", Skeleton("", "").substr(0, Skeleton("", "").size() - 3), {}, {},
       "line 14 is not the closing \"end.\""},
      {"text after end.", Skeleton("", "") + "begin\n", {}, {}, "line 15 follows the closing \"end.\""},
      {"end. without implementation", Skeleton("", "").substr(0, Skeleton("", "").find("implementation")) + "end.\n",
       {}, {}, "it ends at line 12, before the closing \"end.\""},
  };
  for (const auto& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? ", CR LF" : ", LF"));
      std::string text;
      for (char ch : c.text) {
        if (ch == '\n' && crlf) text.push_back('\r');
        text.push_back(ch);
      }
      const TRead read = ReadAllWays(text);
      EXPECT_EQ(read.accepted, *c.fault == '\0');
      EXPECT_EQ(ToUtf8(read.fault).substr(0, std::strlen(c.fault)), c.fault);
      if (!read.accepted) continue;
      EXPECT_EQ(Pairs(read.declarations.Classes), c.classes) << Shown(Pairs(read.declarations.Classes));
      EXPECT_EQ(read.declarations.Outside, c.outside);
    }
  }
}

// Files that are no unit, or a unit damaged: refused with the reason, the
// uses clause told only when it was read whole.
TEST(UnitReaderTest, DamagedUnitsAreRefused) {
  std::vector<TClassPieces> pieces = {Pieces(u"a/Function", u"Function"), Pieces(u"a/Node", u"Node")};
  pieces[0].Uses.Add(u"App");
  const std::string unit = AssembleUnit(u"Lib", pieces, TUnitLayout::Library, TGuidPolicy::NameBased);
  ASSERT_TRUE(Read(unit).accepted);
  // Just after the ";" that ends the uses clause.
  const std::size_t uses_end = unit.find(";\r\n\r\ntype") + 1;

  EXPECT_EQ(ToUtf8(Read("").fault), "the file is empty");
  EXPECT_EQ(ToUtf8(Read("\x7f" "ELF\x02\x01\x01").fault), "line 1 is not the first line of a unit's banner");
  EXPECT_EQ(ToUtf8(Read("garbage\r\nmore").fault), "line 1 is not the first line of a unit's banner");
  // The unit saved as UTF-16, with and without its byte order mark.
  std::string wide = "\xff\xfe";
  for (char ch : unit) wide += std::string{ch, '\0'};
  EXPECT_EQ(ToUtf8(Read(wide).fault), "line 1 is not the first line of a unit's banner");
  EXPECT_EQ(ToUtf8(Read(wide.substr(2)).fault), "line 1 is not the first line of a unit's banner");
  // And as UTF-8 with a byte order mark.
  EXPECT_EQ(ToUtf8(Read("\xef\xbb\xbf" + unit).fault), "line 1 is not the first line of a unit's banner");

  // Cut short anywhere before its last line end: refused; the uses clause is
  // told once it was read.
  for (std::size_t cut = 0; cut + 2 < unit.size(); ++cut) {
    const TRead read = Read(std::string_view(unit).substr(0, cut), u"Lib", cut % 3 + 1);
    ASSERT_FALSE(read.accepted) << cut;
    EXPECT_FALSE(read.fault.empty()) << cut;
    EXPECT_EQ(read.uses_read, cut >= uses_end) << cut;
    if (read.uses_read) {
      EXPECT_EQ(read.declarations.Uses,
                (std::vector<std::u16string>{u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes", u"App"}));
    }
  }
  // Cut after its last line but the end: told as such.
  const std::string no_end = unit.substr(0, unit.rfind("end."));
  EXPECT_EQ(ToUtf8(Read(no_end).fault), "it ends at line " + std::to_string(std::count(no_end.begin(), no_end.end(), '\n')) +
                                          ", before the closing \"end.\"");
}

// Lines longer than any the reader keeps: passed over where they say nothing
// of what the unit declares (a member line, a note), refused where they
// would.
TEST(UnitReaderTest, LongLines) {
  const std::string long_text(kMaxUnitLineKept + 100, 'x');
  const std::string member = "    procedure m" + long_text + "; cdecl;\n";
  const TRead in_body = ReadAllWays(
      Skeleton("// " + long_text + "\n", "  [JavaSignature('a/B')]\n  JB = interface(JObject)\n" + member + "  end;\n"));
  EXPECT_TRUE(in_body.accepted) << ToUtf8(in_body.fault);
  EXPECT_EQ(Pairs(in_body.declarations.Classes), (TClasses{{u"a/B", u"B"}}));

  const struct {
    const char* what;
    std::string text;
    const char* fault;
  } cases[] = {
      {"a JavaSignature line", Skeleton("", "  [JavaSignature('" + long_text + "')]\n  JB = interface(JObject)\n"),
       "line 12 is a JavaSignature line longer than any class name"},
      {"a heading", Skeleton("", "  [JavaSignature('a/B')]\n  J" + long_text + " = interface(JObject)\n"),
       "line 13 is not the interface heading the JavaSignature line of a/B is followed by"},
      {"a class from outside",
       Skeleton("// Declared here without members, from outside the input\n//   " + long_text + "\n", ""),
       "line 7 lists a class from outside longer than any class name"},
      {"a unit line", Skeleton("", "", "  AndroidAPI.JNIBridge;\n", "unit " + long_text + ";"),
       "line 4 is not the unit line"},
      {"a uses entry", Skeleton("", "", "  " + long_text + ";\n"), "line 9 is not a unit of the uses clause"},
      {"the last line", Skeleton("", "") + long_text, "line 15 follows the closing \"end.\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TRead read = Read(c.text, u"Lib", 4096);
    EXPECT_FALSE(read.accepted);
    EXPECT_EQ(ToUtf8(read.fault), c.fault);
  }
}

}  // namespace
}  // namespace quillon
