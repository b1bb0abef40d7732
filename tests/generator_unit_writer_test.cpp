/*
 * Tests turning a parsed Java class file into a Pascal import unit. ClassBuilder assembles a class
 * in memory and ParseClass turns it into a TJavaFileClass. BuildUnitText then returns the unit
 * text, or DumpJavaClass writes it as a CR LF file into a folder. SplitUnit and its helpers cut a
 * unit into the class-side interface, the instance interface and the const section, so each test
 * compares only the lines it is about. Some tests change process-wide settings: the working folder
 * through a scoped helper, the file size limit and the SIGXFSZ handler around one call, and the
 * decimal separator, which is left as '.'.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "class_builder.h"
#include "generator/guid.h"
#include "generator/unit_writer.h"
#include "generator_support.h"
#include "support/errors.h"
#include "support/format.h"
#include "support/paths.h"

namespace quillon {
namespace {

using test::AddWidgetMembers;
using test::ClassBuilder;
using test::ParseClass;
using test::ReadBytes;
using test::ScratchFolder;
using test::SplitCrLf;

// Marker in expected-line tables: where it stands, the real line is matched against kGuidPattern
// rather than compared, because each build makes new GUIDs.
const char kGuidLine[] = "<GUID>";
// Four spaces, then ['{...}'] around an upper-case GUID whose version digit is 4 and whose variant
// digit is 8, 9, A or B, the form of a random GUID.
const std::regex kGuidPattern(R"(    \['\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\}'\])");

// Parses the builder's class and returns the built unit as UTF-8; the .value() call takes for
// granted that building succeeded.
std::string UnitOf(const ClassBuilder& b) { return ToUtf8(BuildUnitText(*ParseClass(b)).value().Text); }

// The member lines of the two interfaces and the constant lines of a unit.
struct Sections {
  // class_side and instance hold the member lines between an interface header (and its GUID line)
  // and "  end;". constants holds the lines between "const" and the next blank line.
  std::vector<std::string> class_side, instance, constants;
  // The whole "[JavaSignature(...)]" line as written, indentation included; if several appear, the
  // last one seen is kept.
  std::string signature;
};

// Walks the lines once. target points at the vector that is filling, or is null outside an
// interface; in_constants plays the same part for the const section.
Sections SplitUnit(const std::string& text) {
  Sections s;
  const std::vector<std::string> lines = SplitCrLf(text);
  std::vector<std::string>* target = nullptr;
  bool in_constants = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The ++i also skips the GUID line that follows each header, so the member vectors hold member
    // lines only; continue keeps the header itself out.
    if (line.ends_with(" = interface(JObjectClass)")) { target = &s.class_side; ++i; continue; }
    if (line.ends_with(" = interface(JObject)")) { target = &s.instance; ++i; continue; }
    // Taken whatever target is, so the signature is found even though it sits outside both member
    // blocks.
    if (line.starts_with("  [JavaSignature(")) s.signature = line;
    // Reset before the push below, so "  end;" never enters a member vector; the TJ... class
    // block's "  end;" only resets an already null target.
    if (line == "  end;") target = nullptr;
    if (line == "const") { in_constants = true; continue; }
    // Checked before the push, so the blank line that closes the section is not stored.
    if (in_constants && line.empty()) in_constants = false;
    if (target) target->push_back(line);
    if (in_constants) s.constants.push_back(line);
  }
  return s;
}

// The declaration part of a member line, without padding and comment.
std::string Declaration(const std::string& line) {
  // A member line holds its declaration, space padding to a fixed column, then a "//" comment with
  // descriptor and access flags; this keeps only the part before "//".
  std::string part = line.substr(0, line.find("//"));
  while (!part.empty() && part.back() == ' ') part.pop_back();
  // Example: "    function _GetMAX : Integer; cdecl;      //  A: $19" becomes "    function
  // _GetMAX : Integer; cdecl;".
  return part;
}

// "qualifier name" of each member line.
std::vector<std::string> Declared(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Member lines start with four spaces, so the qualifier begins at index 4. For "    function
    // init(ctx", the first space after index 4 is 12, so the name starts at 13 and ends at the "("
    // at 17, and substr(4, 13) gives "function init".
    const std::size_t name_start = line.find(' ', 4) + 1;
    const std::size_t name_end = line.find_first_of("( ", name_start);
    out.push_back(line.substr(4, name_end - 4));
  }
  return out;
}

// Checks a whole generated file byte for byte, apart from the banner's time stamp and the two GUID
// lines.
TEST(UnitWriterTest, WidgetUnit) {
  ClassBuilder b("com/example/Widget");
  AddWidgetMembers(b);
  ScratchFolder out;
  DumpJavaClass(*ParseClass(b), out.Text());

  // One file per class, named by the dotted class name plus ".pas".
  ASSERT_EQ(out.Entries(), std::vector<std::string>{"com.example.Widget.pas"});
  const std::string bytes = ReadBytes(out / "com.example.Widget.pas");
  std::string rest;
  const std::vector<std::string> lines = SplitCrLf(bytes, &rest);
  // rest is whatever follows the last CR LF; empty means the file ends in CR LF.
  EXPECT_EQ(rest, "") << "every line, the last too, ends with CR LF";
  // Checks that the first line feed in the file comes right after a carriage return.
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "no bare line feed";
  // The file starts with no UTF-8 byte order mark.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");

  const std::vector<std::string> expected = {
      "unit com.example.Widget;",
      "",
      "interface",
      "",
      "uses",
      "  AndroidAPI.JNIBridge,",
      "  Androidapi.JNI.JavaTypes,",
      "  Androidapi.JNI.GraphicsContentViewText;",
      "",
      "type",
      "  JWidget = interface;",
      "",
      "  JWidgetClass = interface(JObjectClass)",
      kGuidLine,
      "    function _GetMAX : Integer; cdecl;                                          //  A: $19",
      "    function create : JWidget; cdecl;                                           // ()Lcom/example/Widget; A: $9",
      "    function init(ctx : JContext) : JWidget; cdecl;                             // (Landroid/content/Context;)V A: $1",
      "    property MAX : Integer read _GetMAX;                                        // I A: $19",
      "  end;",
      "",
      "  [JavaSignature('com/example/Widget')]",
      "  JWidget = interface(JObject)",
      kGuidLine,
      "    function _Getcount : Integer; cdecl;                                        //  A: $1",
      "    function getLabel(Integerparam0 : Integer) : JString; cdecl;                // (I)Ljava/lang/String; A: $1",
      "    procedure _Setcount(Value : Integer) ; cdecl;                               //  A: $1",
      "    procedure show(Integerparam0 : Integer) ; cdecl; overload;                  // (I)V A: $1",
      "    procedure show(JStringparam0 : JString) ; cdecl; overload;                  // (Ljava/lang/String;)V A: $1",
      "    property count : Integer read _Getcount write _Setcount;                    // I A: $1",
      "  end;",
      "",
      "  TJWidget = class(TJavaGenericImport<JWidgetClass, JWidget>)",
      "  end;",
      "",
      "const",
      "  TJWidgetMAX = 10;",
      "",
      "implementation",
      "",
      "end.",
  };
  // Three banner lines come before the expected lines: "//", the generated-by line and a rule of
  // 80 slashes.
  ASSERT_EQ(lines.size(), expected.size() + 3);
  EXPECT_EQ(lines[0], "//");
  // The banner holds the version and a local time stamp of eight date digits and six time digits.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(// Generated by Quillon v1\.4 \d{8} - \d{6})")))
      << lines[1];
  EXPECT_EQ(lines[2], std::string(80, '/'));
  std::vector<std::string> guids;
  // expected[i] is compared with file line i + 3; the position in the message counts from one.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& line = lines[i + 3];
    if (expected[i] == kGuidLine) {
      EXPECT_TRUE(std::regex_match(line, kGuidPattern)) << line;
      guids.push_back(line);
    } else {
      EXPECT_EQ(line, expected[i]) << "line " << i + 4;
    }
  }
  // One GUID for each interface, and the two must differ.
  ASSERT_EQ(guids.size(), 2u);
  EXPECT_NE(guids[0], guids[1]);
}

// Pins down that the stamp is the local time of the BuildUnitText call and not, say, a fixed or
// UTC time.
TEST(UnitWriterTest, TimeStampIsLocalTimeOfTheCall) {
  ClassBuilder b("T");
  const std::time_t before = std::time(nullptr);
  const std::string banner = SplitCrLf(UnitOf(b))[1];
  const std::time_t after = std::time(nullptr);
  std::set<std::string> allowed;
  // Each second from just before the call to just after it is allowed, so a call that crosses a
  // second boundary still passes; there are usually one or two candidates.
  for (std::time_t t = before; t <= after; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d - %H%M%S", &local);
    allowed.insert(std::string("// Generated by Quillon v1.4 ") + stamp);
  }
  EXPECT_TRUE(allowed.count(banner)) << banner;
}

// 200 calls to NewGuidText each give a pattern-matching GUID with no repeat. Then two builds of
// the same class must give four different GUID lines, so GUIDs are not kept per class.
TEST(UnitWriterTest, GuidsAreNewEveryTime) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::u16string guid = NewGuidText();
    ASSERT_TRUE(std::regex_match("    ['" + ToUtf8(guid) + "']", kGuidPattern)) << ToUtf8(guid);
    EXPECT_TRUE(seen.insert(guid).second);
  }
  ClassBuilder b("T");
  std::set<std::string> guid_lines;
  for (int i = 0; i < 2; ++i)
    for (const std::string& line : SplitCrLf(UnitOf(b)))
      if (std::regex_match(line, kGuidPattern)) guid_lines.insert(line);
  EXPECT_EQ(guid_lines.size(), 4u);
}

// Which interface each member goes to. The class side takes public members
// that are static or constructors; the instance side every other public
// member, whatever further flags it has.
TEST(UnitWriterTest, MemberSelection) {
  // Access flags follow the JVM class-file values: 0x0001 public, 0x0002 private, 0x0004
  // protected, 0x0008 static, 0x0010 final, 0x1000 synthetic, with the other bits set as the
  // member names say.
  ClassBuilder b("com/example/Sides");
  b.Field(0x0001, "plainField", "I");
  b.Field(0x0011, "finalField", "I");
  b.Field(0x0041, "volatileField", "J");
  b.Field(0x0081, "transientField", "Z");
  b.Field(0x0009, "staticField", "I");
  // A static final constant shows up on the class side as a getter and a read-only property, like
  // any other static field.
  b.Field(0x0019, "CONSTANT", "I").ConstantValue(b.Integer(3));
  b.Field(0x0002, "privateField", "I");
  b.Field(0x0004, "protectedField", "I");
  b.Field(0x0000, "packageField", "I");
  // Public but synthetic: it appears on neither side.
  b.Field(0x1001, "syntheticField", "I");
  // The public constructor becomes the class-side "function init"; the private constructor and
  // <clinit> are left out.
  b.Method(0x0001, "<init>", "()V");
  b.Method(0x0002, "<init>", "(I)V");
  b.Method(0x0008, "<clinit>", "()V");
  b.Method(0x0001, "plain", "()V");
  b.Method(0x0011, "finalMethod", "()V");
  b.Method(0x0021, "synchronizedMethod", "()V");
  b.Method(0x0101, "nativeMethod", "()V");
  b.Method(0x0081, "varargsMethod", "([I)V");
  b.Method(0x0401, "abstractMethod", "()V");
  b.Method(0x0009, "staticMethod", "()V");
  b.Method(0x0019, "staticFinalMethod", "()V");
  b.Method(0x0002, "privateMethod", "()V");
  b.Method(0x0004, "protectedMethod", "()V");
  b.Method(0x0000, "packageMethod", "()V");
  b.Method(0x1001, "syntheticMethod", "()V");
  // A public synthetic bridge method is left out as well.
  b.Method(0x1041, "bridgeMethod", "()Ljava/lang/Object;");

  const Sections s = SplitUnit(UnitOf(b));
  // Both expected lists are in the unit's sort order, which puts functions before procedures
  // before properties.
  EXPECT_EQ(Declared(s.class_side), (std::vector<std::string>{
                                        "function _GetCONSTANT",
                                        "function _GetstaticField",
                                        "function init",
                                        "procedure staticFinalMethod",
                                        "procedure staticMethod",
                                        "property CONSTANT",
                                        "property staticField",
                                    }));
  // Only plainField, whose flags are exactly public, gets a _Set procedure; final, volatile and
  // transient fields get getters alone.
  EXPECT_EQ(Declared(s.instance), (std::vector<std::string>{
                                      "function _GetfinalField",
                                      "function _GetplainField",
                                      "function _GettransientField",
                                      "function _GetvolatileField",
                                      "procedure _SetplainField",
                                      "procedure abstractMethod",
                                      "procedure finalMethod",
                                      "procedure nativeMethod",
                                      "procedure plain",
                                      "procedure synchronizedMethod",
                                      "procedure varargsMethod",
                                      "property finalField",
                                      "property plainField",
                                      "property transientField",
                                      "property volatileField",
                                  }));
  // Read-only unless the flags are exactly public.
  for (const std::string& line : s.instance) {
    // Properties with a setter read "read _Get... write _Set...;"; every other property on either
    // side must have no " write ".
    if (line.starts_with("    property plainField")) {
      EXPECT_NE(line.find("read _GetplainField write _SetplainField;"), std::string::npos) << line;
    } else if (line.starts_with("    property")) {
      EXPECT_EQ(line.find(" write "), std::string::npos) << line;
    }
  }
  for (const std::string& line : s.class_side) {
    if (line.starts_with("    property")) {
      EXPECT_EQ(line.find(" write "), std::string::npos) << line;
    }
  }
}

// Ordinal UTF-16 order of the whole line: functions, procedures, properties,
// and within them upper case before "_" before lower case.
TEST(UnitWriterTest, SortOrder) {
  // The whole line is compared, so "function Zeta" comes before "function _Geta" because 'Z'
  // (0x5A) < '_' (0x5F) < 'a' (0x61). The field's _Seta procedure falls among the procedures,
  // apart from its property.
  ClassBuilder b("Order");
  b.Method(0x0001, "beta", "()V");
  b.Method(0x0001, "alpha", "()I");
  b.Method(0x0001, "Zeta", "()I");
  b.Method(0x0001, "_under", "()I");
  b.Method(0x0001, "alpha", "(I)I");
  b.Field(0x0001, "a", "I");
  b.Method(0x0001, "end", "()V");  // "&end": "&" sorts before letters
  // end is a reserved word, so it is written as "&end", and "&" (0x26) sorts before every letter
  // and before "_".
  const Sections s = SplitUnit(UnitOf(b));
  EXPECT_EQ(Declared(s.instance), (std::vector<std::string>{
                                      "function Zeta",
                                      "function _Geta",
                                      "function _under",
                                      "function alpha",
                                      "function alpha",
                                      "procedure &end",
                                      "procedure _Seta",
                                      "procedure beta",
                                      "property a",
                                  }));
  // The two alphas: "alpha :" sorts before "alpha(".
  EXPECT_NE(s.instance[3].find("function alpha : Integer; cdecl; overload;"), std::string::npos);
  // The parameter list takes its names from the descriptor: type name plus "param" plus position.
  EXPECT_NE(s.instance[4].find("function alpha(Integerparam0 : Integer) : Integer; cdecl; overload;"),
            std::string::npos);
}

// Each case builds a class "Over" from a few members and lists the written routine lines. A
// leading "// " means the routine was written as a comment, and a trailing "overload" means the
// line carries "; cdecl; overload;".
TEST(UnitWriterTest, OverloadMarks) {
  const struct Case {
    const char* what;
    std::vector<std::tuple<std::uint16_t, const char*, const char*>> members;  // access, name, descriptor
    // Sorted byte-wise, since the written lines are sorted before they are compared.
    std::vector<std::string> expected;  // written routine lines: "[// ]name[ overload]"
  } cases[] = {
      {"two public methods", {{1, "run", "()V"}, {1, "run", "(I)V"}}, {"run overload", "run overload"}},
      {"public and private", {{1, "run", "()V"}, {2, "run", "(I)V"}}, {"run overload"}},
      {"method and field", {{1, "size", "()I"}, {0x8000, "size", "I"}}, {"size"}},
      // Pascal takes both spellings as one name: overloads, and of two with
      // the same parameter types the second in written order is a comment.
      {"letter case differs", {{1, "run", "(I)V"}, {1, "Run", "()V"}}, {"Run overload", "run overload"}},
      {"letter case differs, same parameters", {{1, "run", "()V"}, {1, "Run", "()V"}},
       {"// run overload", "Run overload"}},
      {"letter case differs, other sides", {{9, "run", "()V"}, {1, "Run", "()V"}}, {"Run", "run"}},
      {"same Pascal parameter types", {{1, "put", "(Lcom/a/Key;)V"}, {1, "put", "(Lcom/b/Key;)V"}},
       {"// put overload", "put overload"}},
      {"two constructors", {{1, "<init>", "()V"}, {1, "<init>", "(I)V"}}, {"init overload", "init overload"}},
      {"static and instance", {{9, "from", "()V"}, {1, "from", "(I)V"}}, {"from overload", "from overload"}},
      {"synthetic twin", {{1, "run", "()V"}, {0x1001, "run", "(I)V"}}, {"run"}},
      {"getter twin", {{1, "_Getcount", "()I"}, {0x8001, "count", "I"}},
       {"// _Getcount overload", "_Getcount overload", "_Setcount"}},
      {"reserved twins", {{1, "type", "()V"}, {1, "type", "(I)V"}}, {"&type overload", "&type overload"}},
  };
  for (const Case& c : cases) {
    ClassBuilder b("Over");
    for (const auto& [access, name, descriptor] : c.members) {
      // Access bit 0x8000 marks a field in this table.
      if (access & 0x8000) b.Field(access & 0x7FFF, name, descriptor);
      else b.Method(access, name, descriptor);
    }
    const Sections s = SplitUnit(UnitOf(b));
    std::vector<std::string> written;
    // Property lines are skipped here, but none of them may carry "overload".
    for (const auto* side : {&s.class_side, &s.instance}) {
      for (const std::string& line : *side) {
        if (line.starts_with("    property")) {
          EXPECT_EQ(line.find("overload"), std::string::npos) << c.what;
          continue;
        }
        const bool comment = line.starts_with("    // ");
        // A commented line begins "    // "; substr(7) drops those seven characters and four
        // spaces are put back, so Declared can read it like a normal line.
        const std::string declared = Declared({comment ? "    " + line.substr(7) : line})[0];
        // Keeps only the name after the qualifier. For "function run", the entry becomes "run", or
        // "// run" when commented.
        std::string entry = (comment ? "// " : "") + declared.substr(declared.find(' ') + 1);
        if (line.find("; cdecl; overload;") != std::string::npos) entry += " overload";
        written.push_back(entry);
      }
    }
    // Sorting makes the check independent of the written order; "// run overload" sorts before
    // "Run overload" because '/' < 'R'.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.expected) << c.what;
  }
}

// Each case writes one private static final field K in class C. The unit must hold exactly one
// constant line "  TJCK = value;", named TJ + class + field, so private constants are written too.
TEST(UnitWriterTest, Constants) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct Case {
    const char* descriptor;
    std::function<std::uint16_t(ClassBuilder&)> constant;
    const char* expected;
  } cases[] = {
      {"I", [](ClassBuilder& b) { return b.Integer(10); }, "10"},
      {"I", [](ClassBuilder& b) { return b.Integer(INT32_MIN); }, "-2147483648"},
      {"Z", [](ClassBuilder& b) { return b.Integer(1); }, "1"},
      {"C", [](ClassBuilder& b) { return b.Integer('A'); }, "65"},
      {"J", [](ClassBuilder& b) { return b.Long(4294967296LL); }, "4294967296"},
      // Compiles as it stands: checked with Free Pascal.
      {"J", [](ClassBuilder& b) { return b.Long(INT64_MIN); }, "-9223372036854775808"},
      {"J", [](ClassBuilder& b) { return b.Long(INT64_MAX); }, "9223372036854775807"},
      {"F", [](ClassBuilder& b) { return b.Float(0.1f); }, "0.100000001490116"},
      {"F", [](ClassBuilder& b) { return b.Float(-2.5f); }, "-2.5"},
      {"D", [](ClassBuilder& b) { return b.Double(1.5); }, "1.5"},
      {"D", [](ClassBuilder& b) { return b.Double(1e20); }, "1E20"},
      {"D", [](ClassBuilder& b) { return b.Double(9e-5); }, "9E-5"},
      {"D", [](ClassBuilder& b) { return b.Double(0.0); }, "0"},
      {"D", [](ClassBuilder& b) { return b.Double(std::numeric_limits<double>::denorm_min()); },
       "4.94065645841247E-324"},
      // 1.79769313486232E308 would be read back as infinity.
      {"D", [](ClassBuilder& b) { return b.Double(std::numeric_limits<double>::max()); },
       "1.7976931348623157E308"},
      {"D", [](ClassBuilder& b) { return b.Double(-std::numeric_limits<double>::max()); },
       "-1.7976931348623157E308"},
      {"D", [](ClassBuilder& b) { return b.Double(1e308); }, "1E308"},
      {"F", [](ClassBuilder& b) { return b.Float(std::numeric_limits<float>::max()); }, "3.40282346638529E38"},
      {"D", [&](ClassBuilder& b) { return b.Double(inf); }, "1.0 / 0.0"},
      {"D", [&](ClassBuilder& b) { return b.Double(-inf); }, "-1.0 / 0.0"},
      {"D", [&](ClassBuilder& b) { return b.Double(nan); }, "0.0 / 0.0"},
      {"F", [](ClassBuilder& b) { return b.FloatBits(0x7F800000); }, "1.0 / 0.0"},
      {"F", [](ClassBuilder& b) { return b.FloatBits(0xFF800000); }, "-1.0 / 0.0"},
      {"F", [](ClassBuilder& b) { return b.FloatBits(0x7FC00000); }, "0.0 / 0.0"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String("plain"); }, "'plain'"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String("it's"); }, "'it''s'"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String("a\tb"); }, "'a'#9'b'"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String("line1\nline2"); }, "'line1'#10'line2'"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String("\tx"); }, "#9'x'"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String("x\r\n"); }, "'x'#13#10"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String("\n"); }, "#10"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String(std::string("a\0b", 3)); }, "'a'#0'b'"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String(""); }, "''"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String("''"); }, "''''''"},
      {"Ljava/lang/String;", [](ClassBuilder& b) { return b.String(" ~\x7F"); }, "' ~\x7F'"},
  };
  // A fresh builder per case keeps each constant pool to the one value under test.
  for (const Case& c : cases) {
    ClassBuilder b("C");
    b.Field(0x001A, "K", c.descriptor).ConstantValue(c.constant(b));  // private static final
    const Sections s = SplitUnit(UnitOf(b));
    EXPECT_EQ(s.constants, std::vector<std::string>{std::string("  TJCK = ") + c.expected + ";"})
        << c.expected;
  }
}

// Constants keep class-file order, not the sorted member order: Z_LAST comes before A_FIRST.
TEST(UnitWriterTest, ConstantSectionInClassFileOrder) {
  ClassBuilder b("com/example/Consts");
  b.Field(0x0019, "Z_LAST", "I").ConstantValue(b.Integer(1));
  b.Field(0x0001, "noConstant", "I");
  // Synthetic fields are left out of the interfaces, yet the constant is still written.
  b.Field(0x1018, "synthetic", "I").ConstantValue(b.Integer(2));  // synthetic: still a constant
  b.Field(0x0019, "A_FIRST", "Ljava/lang/String;").ConstantValue(b.String("x"));
  // "end" needs no & here because the written name is the joined TJConstsend.
  b.Field(0x0019, "end", "I").ConstantValue(b.Integer(3));        // not escaped when joined
  b.Method(0x0001, "m", "()V");
  const std::string text = UnitOf(b);
  EXPECT_NE(text.find("  end;\r\n"
                      "\r\n"
                      "const\r\n"
                      "  TJConstsZ_LAST = 1;\r\n"
                      "  TJConstssynthetic = 2;\r\n"
                      "  TJConstsA_FIRST = 'x';\r\n"
                      "  TJConstsend = 3;\r\n"
                      "\r\n"
                      "implementation\r\n"
                      "\r\n"
                      "end.\r\n"),
            std::string::npos)
      << text;

  // A static final field without a ConstantValue attribute makes no const section at all, so
  // "const" and its blank line are missing.
  ClassBuilder none("com/example/NoConsts");
  none.Field(0x0019, "X", "I");
  EXPECT_TRUE(UnitOf(none).ends_with("  end;\r\n\r\nimplementation\r\n\r\nend.\r\n"));
}

// The decimal separator is process-wide state. Building a class with members sets it to '.', so
// doubles are written with a point; a class with no fields, methods or interfaces leaves the ','
// in place.
TEST(UnitWriterTest, DecimalSeparatorBecomesPointForClassesWithMembers) {
  SetDecimalSeparator(u',');
  ClassBuilder empty("Empty");
  UnitOf(empty);
  EXPECT_EQ(DecimalSeparator(), u',') << "a class without fields, methods or interfaces leaves it";

  ClassBuilder b("F");
  b.Field(0x0019, "HALF", "D").ConstantValue(b.Double(0.5));
  EXPECT_EQ(SplitUnit(UnitOf(b)).constants, std::vector<std::string>{"  TJFHALF = 0.5;"});
  EXPECT_EQ(DecimalSeparator(), u'.');
}

// '$' of nested classes becomes '_' in the file, unit and Pascal type names, while the
// JavaSignature keeps the internal name with '$'. A class in the default package gets no dotted
// prefix.
TEST(UnitWriterTest, NamesOfNestedAndDefaultPackageClasses) {
  const struct {
    const char* internal;
    const char* file;
    const char* simple;
    const char* signature;
  } cases[] = {
      {"android/widget/Toast$Callback", "android.widget.Toast_Callback.pas", "Toast_Callback",
       "'android/widget/Toast$Callback'"},
      {"Widget", "Widget.pas", "Widget", "'Widget'"},
      {"Outer$Inner$Deeper", "Outer_Inner_Deeper.pas", "Outer_Inner_Deeper", "'Outer$Inner$Deeper'"},
  };
  for (const auto& c : cases) {
    ClassBuilder b(c.internal);
    ScratchFolder out;
    DumpJavaClass(*ParseClass(b), out.Text());
    ASSERT_EQ(out.Entries(), std::vector<std::string>{c.file}) << c.internal;
    const std::string text = ReadBytes(out / c.file);
    const std::string simple = c.simple;
    std::string unit_name = c.file;
    // Drops the four characters of ".pas" to get the unit name.
    unit_name.resize(unit_name.size() - 4);
    EXPECT_NE(text.find("\r\nunit " + unit_name + ";\r\n"), std::string::npos) << c.internal;
    EXPECT_NE(text.find("\r\n  J" + simple + " = interface;\r\n"), std::string::npos) << c.internal;
    EXPECT_NE(text.find("\r\n  J" + simple + "Class = interface(JObjectClass)\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n  [JavaSignature(" + std::string(c.signature) + ")]\r\n  J" + simple +
                        " = interface(JObject)\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n  TJ" + simple + " = class(TJavaGenericImport<J" + simple + "Class, J" + simple +
                        ">)\r\n"),
              std::string::npos);
  }
}

TEST(UnitWriterTest, SignatureIgnoresDeclaredNestedClasses) {
  // The class names itself as the outer class of a nested one, so the parser
  // sets OuterClassIndex; the signature still names this class.
  ClassBuilder b("android/widget/Toast");
  // The InnerClasses row names this class as the outer class of Toast$Callback; the assertion
  // below shows the parser then sets OuterClassIndex to the inner class's entry.
  const std::uint16_t inner = b.Class("android/widget/Toast$Callback");
  b.InnerClasses({{inner, b.ThisClass(), b.Utf8("Callback"), 0x0009}});
  const auto cls = ParseClass(b);
  ASSERT_EQ(cls->OuterClassIndex(), inner);
  EXPECT_EQ(SplitUnit(ToUtf8(BuildUnitText(*cls).value().Text)).signature,
            "  [JavaSignature('android/widget/Toast')]");

  // An OuterClassIndex that numbers nothing is not looked at.
  TJavaFileClass& changed = *cls;
  // 999 is beyond this small pool, and the signature must still come out unchanged.
  changed.SetOuterClassIndex(999);
  EXPECT_EQ(SplitUnit(ToUtf8(BuildUnitText(changed).value().Text)).signature,
            "  [JavaSignature('android/widget/Toast')]");
}

// Only units for single object types are listed: arrays of one dimension in results and in the
// local variable table count, array parameters without one and two-dimensional arrays do not. The
// class's own unit is left out, in any letter case.
TEST(UnitWriterTest, UsesClause) {
  ClassBuilder b("com/example/Uses");
  b.Method(0x0001, "self", "()Lcom/example/Uses;");                 // own unit: left out
  b.Method(0x0002, "hidden", "()Landroid/app/Activity;");          // private still counts
  b.Method(0x0001, "bundles", "([Landroid/os/Bundle;)V");          // array parameter: no unit
  b.Method(0x0001, "views", "()[Landroid/view/View;");             // one-dimensional result: unit
  b.Method(0x0001, "grid", "()[[Landroid/location/Criteria;");     // two dimensions: none
  b.Method(0x0001, "other", "(Lcom/example/Other$Nested;)V");
  b.Method(0x0001, "upper", "()Lcom/example/USES;");                // own unit in another case
  b.Method(0x0001, "named", "([Landroid/util/AttributeSet;)V")
      .Code({{"this", "Lcom/example/Uses;"}, {"set", "[Landroid/util/AttributeSet;"}});  // local table: unit
  b.Field(0x0001, "list", "Ljava/util/List;");
  // Some android packages map to fixed Androidapi.JNI units and others keep their dotted name. The
  // expected order matches the order in which the referring members were added, with each unit
  // listed once.
  const std::vector<std::string> lines = SplitCrLf(UnitOf(b));
  const auto uses = std::find(lines.begin(), lines.end(), "uses");
  ASSERT_NE(uses, lines.end());
  // The clause runs from the line after "uses" to the first blank line; the last entry ends with
  // ";" and the others with ",".
  const std::vector<std::string> clause(uses + 1, std::find(uses, lines.end(), ""));
  EXPECT_EQ(clause, (std::vector<std::string>{
                        "  AndroidAPI.JNIBridge,",
                        "  Androidapi.JNI.JavaTypes,",
                        "  android.app.Activity,",
                        "  Androidapi.JNI.GraphicsContentViewText,",
                        "  com.example.Other_Nested,",
                        "  Androidapi.JNI.Util;",
                    }));
}

TEST(UnitWriterTest, ReservedWordSegmentsOfUnitNames) {
  // Only reserved words proper are escaped: directive words such as "name"
  // stand as unit segments as they are. The file name keeps the plain name.
  ClassBuilder b("org/example/record/Type");
  b.Method(0x0001, "of", "(Lorg/example/name/Function;)V");
  b.Method(0x0001, "next", "()Lorg/example/record/Record;");
  ScratchFolder out;
  ASSERT_TRUE(DumpJavaClass(*ParseClass(b), out.Text()));
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"org.example.record.Type.pas"});
  const std::string text = ReadBytes(out / "org.example.record.Type.pas");
  // Each reserved segment gets its own "&"; the uses entries are escaped the same way.
  EXPECT_NE(text.find("\r\nunit org.example.&record.&Type;\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n  org.example.name.&Function,\r\n  org.example.&record.&Record;\r\n"),
            std::string::npos)
      << text;
}

// A property whose name equals, ignoring case, a routine on the same interface gets the suffix
// "_Field", while its getter and setter keep the field's own name. Of two fields that differ only
// in case, the later one is dropped.
TEST(UnitWriterTest, PropertyNameClashes) {
  const struct Case {
    const char* what;
    std::vector<std::tuple<std::uint16_t, const char*, const char*>> members;  // 0x8000: a field
    std::vector<std::string> class_side, instance;                              // declarations
  } cases[] = {
      {"static field and static method",
       {{0x8019, "ANY", "I"}, {9, "any", "()I"}},
       {"function _GetANY : Integer", "function any : Integer", "property ANY_Field : Integer read _GetANY"},
       {}},
      {"instance field and method",
       {{0x8001, "count", "I"}, {1, "Count", "()I"}},
       {},
       {"function Count : Integer", "function _Getcount : Integer", "procedure _Setcount(Value : Integer)",
        "property count_Field : Integer read _Getcount write _Setcount"}},
      {"different interfaces do not clash",
       {{0x8009, "size", "I"}, {1, "size", "()I"}},
       {"function _Getsize : Integer", "property size : Integer read _Getsize"},
       {"function size : Integer"}},
      {"two fields: the later one is left out",
       {{0x8011, "foo", "I"}, {0x8011, "FOO", "J"}},
       {},
       {"function _Getfoo : Integer", "property foo : Integer read _Getfoo"}},
  };
  for (const Case& c : cases) {
    ClassBuilder b("Clash");
    for (const auto& [access, name, descriptor] : c.members) {
      if (access & 0x8000) b.Field(access & 0x7FFF, name, descriptor);
      else b.Method(access, name, descriptor);
    }
    const Sections s = SplitUnit(UnitOf(b));
    // Reduces a member line to its declaration without indent, directives or padding. For example,
    // "    procedure _Setcount(Value : Integer) ; cdecl;" becomes "procedure _Setcount(Value :
    // Integer)".
    const auto declarations = [](const std::vector<std::string>& lines) {
      std::vector<std::string> out;
      for (const std::string& line : lines) {
        std::string part = Declaration(line).substr(4);
        part = part.substr(0, part.find(';'));
        while (!part.empty() && part.back() == ' ') part.pop_back();
        out.push_back(part);
      }
      return out;
    };
    EXPECT_EQ(declarations(s.class_side), c.class_side) << c.what;
    EXPECT_EQ(declarations(s.instance), c.instance) << c.what;
  }
}

// The RATIO constant brings in double formatting and thus the decimal separator, and run/Run
// brings in overload handling, so both are exercised while threads overlap.
TEST(UnitWriterTest, BuildUnitTextFromSeveralThreads) {
  // Units of different classes built at once equal the units built one by
  // one (GUID and time-stamp lines aside): no state is shared between calls.
  std::vector<std::unique_ptr<TJavaFileClass>> classes;
  for (int i = 0; i < 24; ++i) {
    ClassBuilder b("com/example/Threaded" + std::to_string(i));
    test::AddWidgetMembers(b);
    b.Field(0x0019, "RATIO", "D").ConstantValue(b.Double(0.25 * i));
    b.Method(0x0001, "run", "(I)V");
    b.Method(0x0001, "Run", "()V");
    classes.push_back(ParseClass(b));
  }
  // Drops the banner and GUID lines, the only parts that change from call to call.
  const auto normalized = [](const TJavaFileClass& cls) {
    std::string text;
    for (const std::string& line : SplitCrLf(ToUtf8(BuildUnitText(cls).value().Text)))
      if (!line.starts_with("// Generated by") && !line.starts_with("    ['{")) text += line + "\n";
    return text;
  };
  std::vector<std::string> expected;
  // The serial results are made first and serve as the reference.
  for (const auto& cls : classes) expected.push_back(normalized(*cls));
  std::vector<std::vector<std::string>> got(4, std::vector<std::string>(classes.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      for (std::size_t round = 0; round < 20; ++round)
        for (std::size_t i = 0; i < classes.size(); ++i) {
          // Each thread starts at its own offset, so at any moment the four threads are mostly
          // working on different classes; each writes only its own row of got.
          const std::size_t k = (i + t) % classes.size();
          got[t][k] = normalized(*classes[k]);
        }
    });
  // All threads are joined before any comparison, so the rows are complete when read.
  for (std::thread& thread : threads) thread.join();
  for (const auto& results : got) EXPECT_EQ(results, expected);
}

TEST(UnitWriterTest, NamesBeyondAsciiOnlyWhereTheCodePageWritesThem) {
  // Pool texts are read as Windows-1252, the code page units are saved in:
  // its letters count as identifier letters, its other characters do not.
  ClassBuilder b("com/example/Letters");
  // The expected names come back as UTF-8 because ToUtf8 converts the code-page characters, and
  // they are in UTF-16 order.
  b.Method(0x0001, "caf\xE9", "()V");   // é: kept
  b.Method(0x0001, "\x9F" "ber", "()V");  // Ÿ (U+0178): kept
  b.Method(0x0001, "a\xD7" "b", "()V");   // ×: no letter, left out
  b.Method(0x0001, "x\xB2", "()V");      // ²: no digit here, left out
  b.Method(0x0001, "y\x81", "()V");      // an unassigned byte: left out
  const std::string unit = UnitOf(b);
  EXPECT_EQ(Declared(SplitUnit(unit).instance),
            (std::vector<std::string>{"procedure caf\xC3\xA9", "procedure \xC5\xB8" "ber"}))
      << unit;
}

TEST(UnitWriterTest, ParametersFromLocalVariableTable) {
  ClassBuilder b("com/example/Params");
  // Rows after "this" with start offset 0 name the parameters in order; the fourth field of a row
  // gives a start offset.
  b.Method(0x0001, "named", "(ILjava/lang/String;)V")
      .Code({{"this", "Lcom/example/Params;"},
             {"count", "I"},
             {"label", "Ljava/lang/String;"},
             {"temp", "J", 4}});  // starts later: a local, not a parameter
  b.Method(0x0001, "<init>", "(Lcom/example/Outer;I)V")
      .Code({{"this", "Lcom/example/Params;"}, {"this$0", "Lcom/example/Outer;"}, {"x", "I"}});
  // With only "this" in the table, the names are built from the descriptor instead.
  b.Method(0x0001, "unnamed", "(ILjava/lang/String;)V").Code({{"this", "Lcom/example/Params;"}});
  b.Method(0x0001, "text", "()V").Code({{"this", "Lcom/example/Params;"}, {"Type", "I"}});
  b.Method(0x0401, "abstractOne", "(I)V");  // no Code at all
  // Deprecated methods get "deprecated;" before "cdecl;".
  b.Method(0x0001, "old", "(I)V").Deprecated();
  b.Field(0x0001, "oldField", "I").Deprecated();  // fields get no mark
  const Sections s = SplitUnit(UnitOf(b));
  std::vector<std::string> declarations;
  // Instance lines come first, then class-side lines, which is why init ends the expected list.
  for (const std::string& line : s.instance) declarations.push_back(Declaration(line));
  for (const std::string& line : s.class_side) declarations.push_back(Declaration(line));
  EXPECT_EQ(declarations, (std::vector<std::string>{
                              "    function _GetoldField : Integer; cdecl;",
                              "    procedure _SetoldField(Value : Integer) ; cdecl;",
                              "    procedure abstractOne(Integerparam0 : Integer) ; cdecl;",
                              "    procedure named(count : Integer; &label : JString) ; cdecl;",
                              "    procedure old(Integerparam0 : Integer) ; deprecated; cdecl;",
                              // A row from offset 0 is a parameter, whatever the descriptor says.
                              "    procedure text(&Type : Integer) ; cdecl;",
                              // Only "this" was named, so the descriptor names them.
                              "    procedure unnamed(Integerparam0 : Integer; JStringparam1 : JString) ; cdecl;",
                              "    property oldField : Integer read _GetoldField write _SetoldField;",
                              // javac's this$0: "$" cannot stand in a Pascal name.
                              "    function init(this_0 : JOuter; x : Integer) : JParams; cdecl;",
                          }));
}

TEST(UnitWriterTest, JavaInterface) {
  // 0x0601 marks a public abstract interface. Its static method and constant still go to the class
  // side, its abstract method to the instance side, and the constant is still written to the const
  // section.
  ClassBuilder b("com/example/Listener", "java/lang/Object", 0x0601);
  b.Interface("java/util/EventListener");
  b.Field(0x0019, "MODE", "I").ConstantValue(b.Integer(2));
  b.Method(0x0401, "onEvent", "(Ljava/lang/String;)Z");
  b.Method(0x0009, "create", "()Lcom/example/Listener;");
  const Sections s = SplitUnit(UnitOf(b));
  EXPECT_EQ(Declared(s.class_side),
            (std::vector<std::string>{"function _GetMODE", "function create", "property MODE"}));
  EXPECT_EQ(Declared(s.instance), std::vector<std::string>{"function onEvent"});
  EXPECT_EQ(s.constants, std::vector<std::string>{"  TJListenerMODE = 2;"});
}

// With no public members, each interface header is followed only by its GUID line and then "
// end;", which is why the checks look two lines ahead.
TEST(UnitWriterTest, ClassWithoutPublicMembers) {
  ClassBuilder b("Hidden");
  b.Method(0x0002, "secret", "()V");
  b.Field(0x0000, "x", "I");
  const std::vector<std::string> lines = SplitCrLf(UnitOf(b));
  const auto klass = std::find(lines.begin(), lines.end(), "  JHiddenClass = interface(JObjectClass)");
  const auto instance = std::find(lines.begin(), lines.end(), "  JHidden = interface(JObject)");
  ASSERT_NE(klass, lines.end());
  ASSERT_NE(instance, lines.end());
  EXPECT_EQ(*(klass + 2), "  end;");
  EXPECT_EQ(*(instance + 2), "  end;");
}

TEST(UnitWriterTest, AnsiCodePage) {
  // Pool text comes from single bytes of the code page, so every character of
  // a unit goes back to the byte it came from.
  ClassBuilder b("Ansi");
  b.Field(0x0019, "E", "Ljava/lang/String;").ConstantValue(b.String("\xC3\xA9 \x80 \x81"));
  ScratchFolder out;
  DumpJavaClass(*ParseClass(b), out.Text());
  // The bytes written for the string match the bytes put into the pool, each character mapping
  // back to its single byte.
  EXPECT_NE(ReadBytes(out / "Ansi.pas").find("  TJAnsiE = '\xC3\xA9 \x80 \x81';\r\n"), std::string::npos);
}

// Each call writes only its one unit file into the given folder.
TEST(UnitWriterTest, OutputFolders) {
  ScratchFolder scratch;
  ClassBuilder b("com/example/Widget");
  AddWidgetMembers(b);
  const auto cls = ParseClass(b);

  // Missing parents are made.
  DumpJavaClass(*cls, scratch.Text() + u"/a/b/c");
  EXPECT_EQ(scratch.Entries(scratch / "a/b/c"), std::vector<std::string>{"com.example.Widget.pas"});
  // A trailing separator adds none.
  DumpJavaClass(*cls, scratch.Text() + u"/d/");
  EXPECT_EQ(scratch.Entries(scratch / "d"), std::vector<std::string>{"com.example.Widget.pas"});

  // An existing file is replaced, and nothing else is left in the folder.
  test::WriteBytes(scratch / "d/com.example.Widget.pas", "old");
  // The stale "old" file is replaced by a full unit, and no temporary file is left beside it.
  DumpJavaClass(*cls, scratch.Text() + u"/d");
  EXPECT_TRUE(ReadBytes(scratch / "d/com.example.Widget.pas").starts_with("//\r\n// Generated by Quillon"));
  EXPECT_EQ(scratch.Entries(scratch / "d"), std::vector<std::string>{"com.example.Widget.pas"});

  // An empty folder means the working folder; a relative one is taken from it.
  {
    // The scoped helper limits the change of working folder to this block.
    test::WorkingFolder cwd(scratch / "a");
    DumpJavaClass(*cls, u"");
    DumpJavaClass(*cls, u"rel/sub");
  }
  // "b" comes from the first call, the file from the empty folder, and "rel" from the relative
  // folder.
  EXPECT_EQ(scratch.Entries(scratch / "a"), (std::vector<std::string>{"b", "com.example.Widget.pas", "rel"}));
  EXPECT_EQ(scratch.Entries(scratch / "a/rel/sub"), std::vector<std::string>{"com.example.Widget.pas"});
}

// Failures raise and leave the folder as it was: no new file, no temporary
// file, an earlier unit of the same name untouched.
TEST(UnitWriterTest, FailuresWriteNothing) {
  const std::string earlier = "earlier unit\r\n";
  struct Case {
    const char* what;
    std::function<std::unique_ptr<TJavaFileClass>()> make;
    const char* kind;
    const char* message;
  };
  // Builds the usual Widget class, lets a case change the builder, then parses it, so each case
  // differs from a good class in one spot.
  const auto widget = [](const std::function<void(ClassBuilder&)>& change) {
    ClassBuilder b("com/example/Widget");
    AddWidgetMembers(b);
    change(b);
    return ParseClass(b);
  };
  const Case cases[] = {
      {"class index", [&] {
         // The class index is moved past the end of the pool after parsing, so only building the
         // unit meets it.
         auto cls = widget([](ClassBuilder&) {});
         cls->SetClassIndex(999);
         return cls;
       }, "EArgumentOutOfRangeException", "Argument außerhalb des Bereichs"},
      {"class entry's name index", [&] {
         std::uint16_t broken = 0;
         // A hand-made raw pool entry becomes the class's entry, so it is the name lookup through
         // that entry that fails.
         auto cls = widget([&](ClassBuilder& b) { broken = b.Raw({7, 0x03, 0xE7}); });
         cls->SetClassIndex(broken);
         return cls;
       }, "EArgumentOutOfRangeException", "Argument außerhalb des Bereichs"},
      {"member name index", [&] {
         // The method's name slot is 999, outside this pool.
         return widget([](ClassBuilder& b) { b.MethodWithSlots(0x0001, 999, b.Utf8("()V")); });
       }, "EArgumentOutOfRangeException", "Argument außerhalb des Bereichs"},
      {"member descriptor index", [&] {
         return widget([](ClassBuilder& b) { b.FieldWithSlots(0x0002, b.Utf8("f"), 999); });
       }, "EArgumentOutOfRangeException", "Argument außerhalb des Bereichs"},
      {"string constant's text index", [&] {
         return widget([](ClassBuilder& b) {
           // The string constant points at a hand-made raw entry.
           b.Field(0x001A, "S", "Ljava/lang/String;").ConstantValue(b.Raw({8, 0x03, 0xE7}));
         });
       }, "EArgumentOutOfRangeException", "Argument außerhalb des Bereichs"},
      {"local variable name index", [&] {
         return widget([](ClassBuilder& b) {
           ClassBuilder::LocalVariable bad{"x", "I"};
           bad.name_slot = 999;
           // Only the local variable's name slot is bad; the method is private, so it fails even
           // though it is never written.
           b.Method(0x0002, "m", "(I)V").Code({{"this", "Lcom/example/Widget;"}, bad});
         });
       }, "EArgumentOutOfRangeException", "Argument außerhalb des Bereichs"},
      {"local variable descriptor index", [&] {
         return widget([](ClassBuilder& b) {
           ClassBuilder::LocalVariable bad{"x", "I", 0};
           bad.descriptor_slot = 999;
           b.Method(0x0002, "m", "(I)V").Code({bad});
         });
       }, "EArgumentOutOfRangeException", "Argument außerhalb des Bereichs"},
  };
  // Each case starts from a folder holding only a stale unit under the target name.
  for (const Case& c : cases) {
    ScratchFolder out;
    test::WriteBytes(out / "com.example.Widget.pas", earlier);
    std::unique_ptr<TJavaFileClass> cls;
    {
      // SCOPED_TRACE tags with the case name any failure raised while the class is built.
      SCOPED_TRACE(c.what);
      cls = c.make();
    }
    try {
      DumpJavaClass(*cls, out.Text());
      // Reached only if no exception was thrown.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Exception& error) {
      EXPECT_STREQ(error.KindName(), c.kind) << c.what;
      EXPECT_EQ(ToUtf8(error.Message()), c.message) << c.what;
    }
    // After a failure the folder holds only the earlier file, with its bytes unchanged.
    EXPECT_EQ(out.Entries(), std::vector<std::string>{"com.example.Widget.pas"}) << c.what;
    EXPECT_EQ(ReadBytes(out / "com.example.Widget.pas"), earlier) << c.what;
  }
}

// '|' in the folder gives EArgumentException. Class names holding '<', '"' or a tab are refused
// first, with a generic Exception, and the message writes the tab as #9.
TEST(UnitWriterTest, InvalidPathCharacters) {
  ScratchFolder scratch;
  const struct {
    const char* internal;
    std::string folder;  // relative to the scratch folder; "" for the working folder
    const char* kind;
    const char* message;
  } cases[] = {
      {"com/example/Widget", "out|put", "EArgumentException", "Ungültige Zeichen im Pfad"},
      // Characters a path may not hold are no identifier characters either:
      // such a class is refused before any path is made.
      {"com/example/Wid<get", "out", "Exception",
       "No unit for class \"com/example/Wid<get\": its name is no Pascal identifier"},
      {"com/example/Wid\"get", "", "Exception",
       "No unit for class \"com/example/Wid\"get\": its name is no Pascal identifier"},
      {"com/example/Wid\tget", "", "Exception",
       "No unit for class \"com/example/Wid#9get\": its name is no Pascal identifier"},
  };
  for (const auto& c : cases) {
    ClassBuilder b(c.internal);
    const auto cls = ParseClass(b);
    // Relative and empty folders resolve inside the scratch folder, which must still be empty
    // afterwards.
    test::WorkingFolder cwd(scratch.path());
    try {
      DumpJavaClass(*cls, FromUtf8(c.folder));
      ADD_FAILURE() << c.internal << ": no error";
    } catch (const Exception& error) {
      EXPECT_STREQ(error.KindName(), c.kind) << c.internal;
      EXPECT_EQ(ToUtf8(error.Message()), c.message) << c.internal;
    }
    EXPECT_TRUE(scratch.Entries().empty()) << c.internal;
  }
}

TEST(UnitWriterTest, UncreatableFolder) {
  ScratchFolder scratch;
  test::WriteBytes(scratch / "plain-file", "x");
  ClassBuilder b("com/example/Widget");
  const auto cls = ParseClass(b);
  // The parent of the target folder is a regular file, so the folder cannot be made and creating
  // the file fails with ENOTDIR.
  const std::u16string folder = scratch.Text() + u"/plain-file/sub/";
  try {
    DumpJavaClass(*cls, folder);
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.KindName(), "EFCreateError");
    // The message names the full path of the intended unit file, followed by the system error
    // text.
    EXPECT_EQ(ToUtf8(error.Message()), "Datei \"" + (scratch / "plain-file/sub/com.example.Widget.pas").string() +
                                           "\" kann nicht erstellt werden. " + std::strerror(ENOTDIR));
  }
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"plain-file"});

  // A relative folder is reported with its full path.
  test::WorkingFolder cwd(scratch.path());
  try {
    // The relative path is reported as absolute, with "." and ".." taken out:
    // plain-file/../plain-file/x becomes plain-file/x.
    DumpJavaClass(*cls, u"./plain-file/../plain-file/x");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(ToUtf8(error.Message()), "Datei \"" + (scratch / "plain-file/x/com.example.Widget.pas").string() +
                                           "\" kann nicht erstellt werden. " + std::strerror(ENOTDIR));
  }
}

// A write that fails part-way (here: the file size limit) leaves the earlier
// unit as it was and no temporary file behind.
TEST(UnitWriterTest, FailedWriteKeepsEarlierFile) {
  ScratchFolder out;
  const std::string earlier = "earlier unit\r\n";
  test::WriteBytes(out / "com.example.Widget.pas", earlier);
  ClassBuilder b("com/example/Widget");
  AddWidgetMembers(b);
  const auto cls = ParseClass(b);

  // The file size limit is cut to 100 bytes, less than a Widget unit needs, so the write fails
  // part-way with EFBIG. SIGXFSZ is ignored so the process is not killed.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string kind, message;
  try {
    DumpJavaClass(*cls, out.Text());
  } catch (const Exception& error) {
    kind = error.KindName();
    message = ToUtf8(error.Message());
  }
  // Limit and handler are put back before any EXPECT, so a failing check cannot leave them
  // changed.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(kind, "EFCreateError");
  EXPECT_EQ(message, "Datei \"" + (out / "com.example.Widget.pas").string() + "\" kann nicht erstellt werden. " +
                         std::strerror(EFBIG));
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"com.example.Widget.pas"});
  // The earlier unit is intact and no temporary file remains: the new text never replaced it.
  EXPECT_EQ(ReadBytes(out / "com.example.Widget.pas"), earlier);
}

TEST(UnitWriterTest, TargetIsAFolder) {
  ScratchFolder out;
  // A non-empty folder holds the target name; the write must fail with EFCreateError and leave
  // that folder alone.
  std::filesystem::create_directories(out / "com.example.Widget.pas/inside");
  ClassBuilder b("com/example/Widget");
  EXPECT_THROW(DumpJavaClass(*ParseClass(b), out.Text()), EFCreateError);
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"com.example.Widget.pas"});
}

TEST(UnitWriterTest, VersionText) {
  const struct {
    std::uint32_t major, minor;
    bool readable;
    const char16_t* text;
  } cases[] = {
      {1, 4, true, u"1.4"},   {1, 12, true, u"1.C"},  {1, 20, true, u"1.4"},   {10, 2, true, u"A.2"},
      {0, 5, true, u"5."},    {0, 0, true, u"0."},    {0, 0, false, u"F.F"},   {9, 9, true, u"9.9"},
      {15, 0, true, u"F.0"},  {16, 0, true, u"1.0"},  {1, 0x10000, true, u"2.0"},
      {0xFFFF, 0xFFFF, true, u"F.F"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComputeVersionText(c.major, c.minor, c.readable), c.text) << c.major << "." << c.minor;
  // InitVersionText sets the process-wide value the banner uses, the same "1.4" that appears in
  // the generated-by line.
  InitVersionText();
  EXPECT_EQ(VersionText(), u"1.4");
}

}  // namespace
}  // namespace quillon
