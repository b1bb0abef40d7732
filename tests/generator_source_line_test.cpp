/*
 * Tests TSourceLine, which builds one member declaration line of a Pascal unit from a qualifier,
 * name, parameters, result, conventions, access flags and descriptor, with a trailing comment
 * placed at column 81. It can also add unit names to a uses list that the caller owns. The first
 * two tests go through ClassBuilder, UnitOf and SplitUnit and check whole unit sections. The other
 * tests set a line's parts directly and read back Line, ParamString, Conventions and the flag
 * queries. Some results depend on call order: SetDescriptor parses parameters only into an empty
 * list, and Line escapes reserved names and adds "cdecl" to non-properties.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "class_builder.h"
#include "generator/members/source_line.h"
#include "generator_support.h"
#include "support/format.h"
#include "support/text.h"

namespace quillon {
namespace {

using test::ClassBuilder;
using test::SplitUnit;
using test::UnitOf;
using UsesList = TSourceLine::TUsesList;

// Turns the UTF-8 literals of the case tables into the UTF-16 text that TSourceLine takes and
// compares against.
std::u16string U(const char* utf8) { return FromUtf8(utf8); }

// Member lines as the unit writer makes them from a class: names and
// parameters escaped, parameter names from the local-variable table or from
// the types, the accessors of public fields, conventions in their order (a
// constructor with parameters an overload of JObjectClass's init), and
// the comment in column 81 with descriptor and flags (accessors have no
// descriptor); the units the members refer to join the uses clause.
TEST(SourceLineTest, WidgetMemberLines) {
  ClassBuilder b("com/example/Widget");
  b.Method(0x0001, "getLabel", "(I)Ljava/lang/String;");
  b.Method(0x0001, "setLabel", "(Ljava/lang/String;)V")
      .Code({{"this", "Lcom/example/Widget;"}, {"label", "Ljava/lang/String;"}});
  b.Method(0x0001, "<init>", "(Landroid/content/Context;)V")
      .Code({{"this", "Lcom/example/Widget;"}, {"ctx", "Landroid/content/Context;"}});
  b.Field(0x0001, "count", "I");
  // 0x0019 is public, static and final, so TAG's getter and property go to the class side. count,
  // at 0x0001, gets its getter, setter and property in the instance section.
  b.Field(0x0019, "TAG", "Ljava/lang/String;");
  // Both "type" and "end" are Pascal reserved words, so the expected line escapes them as "&type"
  // and "&end".
  b.Method(0x0001, "type", "(I)V").Code({{"this", "Lcom/example/Widget;"}, {"end", "I"}});
  // The two show methods share a name, so each gets "overload". The deprecated one has
  // "deprecated" placed before "cdecl".
  b.Method(0x0001, "show", "(I)V").Deprecated();
  b.Method(0x0001, "show", "(Ljava/lang/String;)V");

  // SplitUnit cuts the rendered unit into its class-side, instance and uses sections as lists of
  // lines, with padding kept.
  const test::Sections unit = SplitUnit(UnitOf(b));
  EXPECT_EQ(unit.class_side, (std::vector<std::string>{
      "    function _GetTAG : JString; cdecl;                                          //  A: $19",
      "    function init(ctx : JContext) : JWidget; cdecl; overload;                   // (Landroid/content/Context;)V A: $1",
      "    property TAG : JString read _GetTAG;                                        // Ljava/lang/String; A: $19",
  }));
  EXPECT_EQ(unit.instance, (std::vector<std::string>{
      "    function _Getcount : Integer; cdecl;                                        //  A: $1",
      "    function getLabel(Integerparam0 : Integer) : JString; cdecl;                // (I)Ljava/lang/String; A: $1",
      "    procedure &type(&end : Integer) ; cdecl;                                    // (I)V A: $1",
      "    procedure _Setcount(Value : Integer) ; cdecl;                               //  A: $1",
      "    procedure setLabel(&label : JString) ; cdecl;                               // (Ljava/lang/String;)V A: $1",
      "    procedure show(Integerparam0 : Integer) ; deprecated; cdecl; overload;      // (I)V A: $1",
      "    procedure show(JStringparam0 : JString) ; cdecl; overload;                  // (Ljava/lang/String;)V A: $1",
      "    property count : Integer read _Getcount write _Setcount;                    // I A: $1",
  }));
  // JNIBridge comes first. String brings in JavaTypes and Context brings in
  // GraphicsContentViewText, in the order the members are met.
  EXPECT_EQ(unit.uses, (std::vector<std::string>{"  AndroidAPI.JNIBridge,", "  Androidapi.JNI.JavaTypes,",
                                                 "  Androidapi.JNI.GraphicsContentViewText;"}));
}

// At 93 characters this declaration is already past column 80, so the comment follows "cdecl;"
// with no space at all.
TEST(SourceLineTest, LongDeclarationIsNotPadded) {
  ClassBuilder b("com/example/Creator");
  b.Method(0x0001, "createFromParcel", "(Landroid/os/Parcel;Ljava/lang/ClassLoader;)Ljava/lang/Object;");
  const test::Sections unit = SplitUnit(UnitOf(b));
  EXPECT_EQ(unit.instance, std::vector<std::string>{
      "    function createFromParcel(JParcelparam0 : JParcel; JClassLoaderparam1 : JClassLoader) : "
      "JObject; cdecl;// (Landroid/os/Parcel;Ljava/lang/ClassLoader;)Ljava/lang/Object; A: $1"});
  EXPECT_EQ(unit.uses, (std::vector<std::string>{"  AndroidAPI.JNIBridge,", "  Androidapi.JNI.JavaTypes,",
                                                 "  Androidapi.JNI.os;"}));
}

// Lines are padded with spaces to 80 characters. A name of length 57 makes a declaration of
// exactly 80, so "//" sits at index 80 (column 81). At 58 the declaration is 81 long and the
// comment follows it directly at 81; at 100 it lands at 123.
TEST(SourceLineTest, CommentStartsInColumn81UpToALongDeclaration) {
  // "    procedure " + name + " ; cdecl;" is 23 characters plus the name.
  const struct {
    std::size_t name_length;
    std::size_t comment_at;
  } cases[] = {{1, 80}, {56, 80}, {57, 80}, {58, 81}, {100, 123}};
  for (const auto& c : cases) {
    TSourceLine line;
    line.SetQualifier(u"procedure");
    line.SetName(std::u16string(c.name_length, u'x'));
    const std::u16string text = line.Line();
    EXPECT_EQ(text.find(u"//"), c.comment_at) << c.name_length;
    // With no descriptor and access 0 the comment still appears: an empty descriptor, then " A:
    // $0".
    EXPECT_TRUE(EndsWith(text, u"//  A: $0")) << c.name_length;
  }
  TSourceLine run;
  run.SetQualifier(u"procedure");
  run.SetName(u"run");
  run.SetAccess(0x0001);
  run.SetDescriptor(u"()V");
  // "    procedure run ; cdecl;" is 26 characters, and 54 spaces pad it to 80 before the comment.
  EXPECT_EQ(run.Line(), u"    procedure run ; cdecl;" + std::u16string(54, u' ') + u"// ()V A: $1");
}

// Each parameter name is its Pascal type with the "<" and ">" dropped, then "param" and the
// descriptor position (not the slot). Only class types add a unit; primitives and arrays add none.
TEST(SourceLineTest, ParametersFromDescriptor) {
  const struct {
    const char* descriptor;
    const char* params;
    std::vector<const char*> added_units;
  } cases[] = {
      {"(ILjava/lang/String;[B[[Landroid/os/Bundle;Z)V",
       "(Integerparam0 : Integer; JStringparam1 : JString; TJavaArrayByteparam2 : TJavaArray<Byte>; "
       "TJavaArrayTJavaArrayJBundleparam3 : TJavaArray<TJavaArray<JBundle>>; booleanparam4 : boolean)",
       {"Androidapi.JNI.JavaTypes"}},
      {"(BCDFIJSZ)V",
       "(Byteparam0 : Byte; Charparam1 : Char; Doubleparam2 : Double; Singleparam3 : Single; "
       "Integerparam4 : Integer; Int64param5 : Int64; SmallIntparam6 : SmallInt; booleanparam7 : boolean)",
       {}},
      {"()V", "", {}},
      {"I", "", {}},  // a field
      {"Ljava/lang/String;", "", {}},
      {"([[I)V", "(TJavaArrayTJavaArrayIntegerparam0 : TJavaArray<TJavaArray<Integer>>)", {}},
      // An array adds no unit, whatever its depth.
      {"([Landroid/os/Bundle;I)V", "(TJavaArrayJBundleparam0 : TJavaArray<JBundle>; Integerparam1 : Integer)", {}},
      {"(Landroid/os/Bundle;Landroid/os/Bundle;)V", "(JBundleparam0 : JBundle; JBundleparam1 : JBundle)",
       {"Androidapi.JNI.os"}},
      {"(Lcom/example/Outer$Inner;)V", "(JOuter_Innerparam0 : JOuter_Inner)", {"com.example.Outer_Inner"}},
      {"(LWidget;)LWidget;", "(JWidgetparam0 : JWidget)", {"Widget"}},
      // Skipped characters still count as positions.
      {"(XI?Z)V", "(Integerparam1 : Integer; booleanparam3 : boolean)", {}},
      {"(iI)V", "(Integerparam1 : Integer)", {}},
      {"(JD)J", "(Int64param0 : Int64; Doubleparam1 : Double)", {}},
      {"(Ljava/lang/String;", "", {}},            // "(" without ")"
      {"(", "", {}},
      {"(I)(J)V", "(Integerparam0 : Integer)", {}},
      {"([)V", "(TJavaArrayparam0 : TJavaArray<>)", {}},
      {"(L)V", "", {""}},  // nothing left of the class name: no parameter, an empty unit name
      // A class without its ";" takes the rest of the list.
      {"(Ljava/lang/StringI)V", "(JStringparam0 : JString)", {"Androidapi.JNI.JavaTypes"}},
      {"(I[Ljava/lang/Object)V", "(Integerparam0 : Integer; TJavaArrayJObjecparam1 : TJavaArray<JObjec>)", {}},
      // Eleven parameters: the position is written in decimal.
      {"(IIIIIIIIIII)V",
       "(Integerparam0 : Integer; Integerparam1 : Integer; Integerparam2 : Integer; Integerparam3 : Integer; "
       "Integerparam4 : Integer; Integerparam5 : Integer; Integerparam6 : Integer; Integerparam7 : Integer; "
       "Integerparam8 : Integer; Integerparam9 : Integer; Integerparam10 : Integer)",
       {}},
  };
  // Each case starts from a fresh list holding only JNIBridge, so the expected list is JNIBridge
  // followed by the case's units in order.
  for (const auto& c : cases) {
    UsesList uses{u"AndroidAPI.JNIBridge"};
    TSourceLine line;
    line.SetUsesList(&uses);
    line.SetDescriptor(U(c.descriptor));
    EXPECT_EQ(ToUtf8(line.ParamString()), c.params) << c.descriptor;
    // The size that ParamStringSize reports must equal the length of the rendered text.
    EXPECT_EQ(line.ParamStringSize(), line.ParamString().size()) << c.descriptor;
    UsesList expected{u"AndroidAPI.JNIBridge"};
    for (const char* unit : c.added_units) expected.push_back(U(unit));
    EXPECT_EQ(uses, expected) << c.descriptor;
  }
}

// Without a uses list, parsing still yields the parameter; only recording the unit is skipped.
TEST(SourceLineTest, ParametersWithoutUsesList) {
  TSourceLine line;
  line.SetDescriptor(u"(Landroid/os/Bundle;)V");
  EXPECT_EQ(line.ParamString(), u"(JBundleparam0 : JBundle)");
}

TEST(SourceLineTest, DescriptorParsesOnlyIntoAnEmptyList) {
  TSourceLine line;
  line.SetDescriptor(u"(I)V");
  line.AddParam(u"Integerparam0", u"");  // empties the list again
  ASSERT_EQ(line.ParamString(), u"");
  line.SetDescriptor(u"(I)V");           // same text: nothing happens
  EXPECT_EQ(line.ParamString(), u"");
  line.SetDescriptor(u"(J)V");           // new text, empty list: parsed
  EXPECT_EQ(line.ParamString(), u"(Int64param0 : Int64)");
  line.SetDescriptor(u"(Z)V");           // list not empty: stored only
  EXPECT_EQ(line.ParamString(), u"(Int64param0 : Int64)");
  EXPECT_EQ(line.Descriptor(), u"(Z)V");

  // Parameters added by hand come first here, so the descriptor finds a non-empty list and its two
  // parameters never appear.
  TSourceLine named;
  named.AddParam(u"count", u"Integer");
  named.SetDescriptor(u"(ILjava/lang/String;)V");
  EXPECT_EQ(named.ParamString(), u"(count : Integer)");
}

// Names match regardless of letter case. Every ": " is stripped from the type, and a type that
// ends up empty removes the parameter of that name.
TEST(SourceLineTest, AddParam) {
  TSourceLine line;
  line.AddParam(u"a", u"Integer");
  line.AddParam(u"b", u"JString");
  line.AddParam(u"c", u": JObject");       // a result part serves as a type
  EXPECT_EQ(line.ParamString(), u"(a : Integer; b : JString; c : JObject)");
  EXPECT_EQ(line.ParamStringSize(), line.ParamString().size());
  line.AddParam(u"A", u"Byte");             // same name in another case: replaced in place
  EXPECT_EQ(line.ParamString(), u"(A : Byte; b : JString; c : JObject)");
  line.AddParam(u"B", u": ");               // empty once ": " is gone: removed
  EXPECT_EQ(line.ParamString(), u"(A : Byte; c : JObject)");
  line.AddParam(u"zz", u"");                // nothing to remove
  EXPECT_EQ(line.ParamString(), u"(A : Byte; c : JObject)");
  line.AddParam(u"d", u"TJavaArray<: Byte>: ");  // every ": " goes
  EXPECT_EQ(line.ParamString(), u"(A : Byte; c : JObject; d : TJavaArray<Byte>)");
  // With every parameter gone, ParamString is empty rather than "()".
  line.AddParam(u"C", u"");
  line.AddParam(u"a", u"");
  line.AddParam(u"d", u"");
  EXPECT_EQ(line.ParamString(), u"");
}

// Names are found in any letter case, walked while the list is short and
// indexed once it is long; replaced and escaped names are found as they now
// stand.
TEST(SourceLineTest, HasParamNamed) {
  // An empty line has no parameters, so no name is found.
  TSourceLine line;
  EXPECT_FALSE(line.HasParamNamed(u"a"));
  // Each step checks three things: the name just added, looked up in upper case; the first name;
  // and the next name, not yet added.
  for (int i = 0; i < 40; ++i) {
    const std::u16string name = u"p" + DecimalText(i);
    EXPECT_FALSE(line.HasParamNamed(name));
    // AddNewParam appends without the same-name replacement that AddParam performs.
    line.AddNewParam(name, u"Integer");
    EXPECT_TRUE(line.HasParamNamed(u"P" + DecimalText(i)));
    EXPECT_TRUE(line.HasParamNamed(u"p0"));
    EXPECT_FALSE(line.HasParamNamed(u"p" + DecimalText(i + 1)));
  }
  TSourceLine escaped;
  escaped.SetQualifier(u"procedure");
  escaped.SetName(u"f");
  escaped.AddParam(u"x", u"Integer");
  escaped.AddParam(u"X", u"JString");  // replaced in place
  escaped.AddNewParam(u"type", u"Integer");
  EXPECT_TRUE(StartsWith(escaped.Line(), u"    procedure f(X : JString; &type : Integer) ; cdecl;"))
      << ToUtf8(escaped.Line());
  // The stored name is the escaped "&type" once Line has run, so only that spelling matches.
  EXPECT_TRUE(escaped.HasParamNamed(u"&TYPE"));
  EXPECT_FALSE(escaped.HasParamNamed(u"type"));
}

// A convention already present in any letter case is ignored, and the first spelling is kept.
// Conventions returns each one prefixed, with "; " between them.
TEST(SourceLineTest, Conventions) {
  TSourceLine line;
  EXPECT_EQ(line.Conventions(), u"");
  line.AddConvention(u"deprecated");
  EXPECT_EQ(line.Conventions(), u" deprecated");
  line.AddConvention(u"cdecl");
  line.AddConvention(u"CDECL");
  line.AddConvention(u"Deprecated");
  EXPECT_EQ(line.Conventions(), u" deprecated; cdecl");
  line.SetQualifier(u"procedure");
  line.SetName(u"f");
  // Line adds "cdecl" only when it is missing, so here the list stays as it was.
  line.Line();  // "cdecl" is present already
  EXPECT_EQ(line.Conventions(), u" deprecated; cdecl");
  line.AddConvention(u"overload");
  // "overload" goes after the existing conventions, and the two spaces show the padding toward
  // column 81.
  EXPECT_TRUE(StartsWith(line.Line(), u"    procedure f ; deprecated; cdecl; overload;  "));
}

// Rendering twice must give the same text: escaping "Label" and "index" happens once, and "cdecl"
// is not added a second time.
TEST(SourceLineTest, RenderingIsStable) {
  TSourceLine method;
  method.SetQualifier(u"function");
  method.SetName(u"Label");
  method.SetReturns(u": Integer");
  method.AddParam(u"index", u"Integer");
  method.AddParam(u"Value", u"JString");
  const std::u16string first = method.Line();
  EXPECT_TRUE(StartsWith(first, u"    function &Label(&index : Integer; Value : JString) : Integer; cdecl;"))
      << ToUtf8(first);
  EXPECT_EQ(method.Line(), first);
  EXPECT_EQ(method.Name(), u"&Label");  // the escape stays, once
  EXPECT_EQ(method.Conventions(), u" cdecl");

  TSourceLine property;
  property.SetQualifier(u"property");
  property.SetName(u"default");
  property.SetReturns(u": Integer");
  property.SetGetter(u"_Getdefault");
  property.SetAccess(0x0019);
  property.SetDescriptor(u"I");
  const std::u16string expected =
      u"    property &default : Integer read _Getdefault;" + std::u16string(31, u' ') + u"// I A: $19";
  EXPECT_EQ(property.Line(), expected);
  // Properties never receive "cdecl", however often Line runs.
  EXPECT_EQ(property.Line(), expected);  // never "cdecl"
  EXPECT_EQ(property.Conventions(), u"");
  property.AddConvention(u"deprecated");
  EXPECT_TRUE(StartsWith(property.Line(), u"    property &default : Integer read _Getdefault; deprecated;  "));
}

// A ";;" pair is folded to ";" in one left-to-right pass. So ";;;" leaves ";;", and a pair inside
// the result text is folded too.
TEST(SourceLineTest, DoubleSemicolonsFold) {
  const struct {
    const char* returns;
    const char* declaration;
  } cases[] = {
      {": JFoo;", "    function f : JFoo; cdecl;"},
      {": JFoo;;", "    function f : JFoo;; cdecl;"},  // one pass, left to right: ";;;" gives ";;"
      {": A;;B", "    function f : A;B; cdecl;"},
  };
  for (const auto& c : cases) {
    TSourceLine line;
    line.SetQualifier(u"function");
    line.SetName(u"f");
    line.SetReturns(U(c.returns));
    const std::u16string text = line.Line();
    // Cuts the line at "//" and trims the padding before it, leaving only the declaration to
    // compare.
    EXPECT_EQ(ToUtf8(text.substr(0, text.find_last_not_of(u' ', text.find(u"//") - 1) + 1)), c.declaration)
        << c.returns;
  }
  // Wherever the pair falls in the line (the search goes by blocks of
  // characters), and with single semicolons before it.
  for (std::size_t length = 1; length <= 24; ++length) {
    // Result lengths 1 to 24 move the ";;" pair across different offsets in the line. A single ";"
    // before the pair must stay as it is.
    const std::u16string type(length, u'T');
    TSourceLine line;
    line.SetQualifier(u"function");
    line.SetName(u"f");
    line.SetReturns(u": " + type + u";x;;y");
    const std::u16string text = line.Line();
    EXPECT_TRUE(StartsWith(text, u"    function f : " + type + u";x;y; cdecl;")) << ToUtf8(text);
  }
}

// The public, static and synthetic queries test the class-file bits 0x0001, 0x0008 and 0x1000. The
// comment prints the flags in upper-case hex without leading zeros. 0xEFF6 sets every bit except
// those three, so all three queries are false.
TEST(SourceLineTest, AccessFlags) {
  const struct {
    std::uint16_t access;
    const char* hex;
    bool is_public, is_static, is_synthetic;
  } cases[] = {
      {0x0000, "0", false, false, false},  {0x0001, "1", true, false, false},
      {0x0401, "401", true, false, false}, {0x0008, "8", false, true, false},
      {0x0019, "19", true, true, false},   {0x1000, "1000", false, false, true},
      {0xFFFF, "FFFF", true, true, true},  {0xEFF6, "EFF6", false, false, false},
  };
  for (const auto& c : cases) {
    TSourceLine line;
    line.SetQualifier(u"property");
    line.SetAccess(c.access);
    EXPECT_TRUE(EndsWith(line.Line(), u" A: $" + U(c.hex))) << c.hex;
    EXPECT_EQ(line.isPublic(), c.is_public) << c.hex;
    EXPECT_EQ(line.isStatic(), c.is_static) << c.hex;
    EXPECT_EQ(line.isSynthetic(), c.is_synthetic) << c.hex;
  }
}

// The starting list already holds the os unit in upper case, so Bundle matches it and adds
// nothing.
TEST(SourceLineTest, AddUses) {
  UsesList uses{u"AndroidAPI.JNIBridge", u"ANDROIDAPI.JNI.OS"};
  // A primitive field type and a method with no class types add nothing.
  TSourceLine::AddUses(u"I", &uses);
  TSourceLine::AddUses(u"()V", &uses);
  // String, at any array depth, and java/util/List both map to JavaTypes, which is added only
  // once. com/example/Other becomes the dotted unit name "com.example.Other".
  TSourceLine::AddUses(u"[[Ljava/lang/String;", &uses);
  TSourceLine::AddUses(u"Landroid/os/Bundle;", &uses);        // present in another case
  TSourceLine::AddUses(u"(Landroid/os/Bundle;)Ljava/util/List;", &uses);
  TSourceLine::AddUses(u"[Ljava/lang/String;", &uses);
  TSourceLine::AddUses(u"Lcom/example/Other;", &uses);
  // A null list makes AddUses return without doing anything.
  TSourceLine::AddUses(u"Landroid/os/Bundle;", nullptr);      // no list: nothing to do
  EXPECT_EQ(uses, (UsesList{u"AndroidAPI.JNIBridge", u"ANDROIDAPI.JNI.OS", u"Androidapi.JNI.JavaTypes",
                            u"com.example.Other"}));
}

}  // namespace
}  // namespace quillon
