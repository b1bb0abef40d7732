// The class-file reader on hand-made class files: the whole listing of a small
// class byte for byte, the model it fills, and damaged input of every kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "class_builder.h"
#include "class_bytes.h"
#include "classfile/class_file.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/streams.h"
#include "support/text_sink.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

using test::ClassBytes;

struct ParseResult {
  std::string listing;
  std::unique_ptr<TJavaFileClass> cls;  // null when construction failed
  std::string error_kind;
  std::string error_message;
};

ParseResult Parse(const std::vector<std::uint8_t>& bytes, const std::u16string& name = u"T.class") {
  ParseResult result;
  StringSink capture;
  TMemoryStream stream(bytes);
  try {
    result.cls = std::make_unique<TJavaFileClass>(stream, name, capture);
  } catch (const Exception& error) {
    result.error_kind = error.KindName();
    result.error_message = error.what();
  }
  result.listing = capture.Text();
  return result;
}

// Hello.class: a public class with one constructor carrying a one-row
// line-number table, a Long 5 in slot 11 and a source-file attribute. Laid
// out by hand, method reference first as javac does: the listing below and
// the truncation ranges further down name its slots and byte offsets.
ClassBytes HelloClass() {
  ClassBytes b;
  b.header(15)
      .ref(10, 2, 3)                // 1 Methodref
      .klass(4)                     // 2
      .ref(12, 5, 6)                // 3 NameAndType
      .utf8("java/lang/Object")     // 4
      .utf8("<init>")               // 5
      .utf8("()V")                  // 6
      .klass(8)                     // 7
      .utf8("Hello")                // 8
      .utf8("Code")                 // 9
      .utf8("LineNumberTable")      // 10
      .int64(5)                     // 11, 12
      .utf8("SourceFile")           // 13
      .utf8("Hello.java");          // 14
  b.class_header(0x0021, 7, 2).u2(0).u2(0).u2(1);
  b.member(0x0001, 5, 6, 1);
  b.attribute(9, 29).u2(1).u2(1).u4(5).u1(0x2A).u1(0xB7).u2(1).u1(0xB1).u2(0).u2(1);
  b.attribute(10, 6).u2(1).u2(0).u2(1);
  b.u2(1).attribute(13, 2).u2(14);
  return b;
}

// Its listing, line for line.
constexpr char kHelloListing[] =
    "===========\n"
    "Hello.class\n"
    "===========\n"
    "Magic: CAFEBABE\n"
    "constant_pool_count: 0015\n"
    "#0001: Methodref           #0002.#0003 \n"
    "#0002: Class               #0004      \n"
    "#0003: NameAndType         #0005.#0006 \n"
    "#0004: Utf8                           //  java/lang/Object\n"
    "#0005: Utf8                           //  <init>\n"
    "#0006: Utf8                           //  ()V\n"
    "#0007: Class               #0008      \n"
    "#0008: Utf8                           //  Hello\n"
    "#0009: Utf8                           //  Code\n"
    "#0010: Utf8                           //  LineNumberTable\n"
    "#0011: Long                5           \n"
    "#0013: Utf8                           //  SourceFile\n"
    "#0014: Utf8                           //  Hello.java\n"
    "acess_flags $0021 public; super\n"
    "this_class: 0007 Hello\n"
    "super_class: 0002 java/lang/Object\n"
    "--------------------\n"
    "Interfaces: 0000\n"
    "--------------------\n"
    "--------------------\n"
    "Fields: 0000\n"
    "--------------------\n"
    "--------------------\n"
    "Methods: 0001\n"
    "--------------------\n"
    "Access Flags: $0001 public\n"
    "Name_index: 0005 <init>\n"
    "descriptor_index: 0006 ()V\n"
    "attributes_count: 0001\n"
    "A: 01 name_index: 0009\n"
    "text : Code\n"
    "A: 01 attr_length: 0029\n"
    "A: 01 name_index: 0010\n"
    "text : LineNumberTable\n"
    "A: 01 attr_length: 0006\n"
    "1 Linenumbers\n"
    "L: 00000 00001\n"
    "\n"
    "Attributes\n"
    "----------\n"
    "A: 01 name_index: 0013\n"
    "text : SourceFile\n"
    "A: 01 attr_length: 0002\n"
    "Source file: Hello.java\n";

TEST(ClassFileListing, HelloClassByteForByte) {
  const ParseResult r = Parse(HelloClass().bytes(), u"Hello.class");
  ASSERT_TRUE(r.cls) << r.error_kind << ": " << r.error_message;
  EXPECT_EQ(r.listing, kHelloListing);

  const TJavaFileClass& cls = *r.cls;
  ASSERT_EQ(cls.PoolItems().size(), 14u);
  EXPECT_EQ(cls.PoolItems()[10].Tag, CONSTANT_Long);
  EXPECT_EQ(std::get<std::int64_t>(cls.PoolItems()[10].Value), 5);
  EXPECT_EQ(cls.PoolItems()[11].Tag, CONSTANT_DUMMY00);  // filler for slot 12
  EXPECT_EQ(cls.PoolItems()[11].Size(), 0);
  EXPECT_EQ(cls.PoolItem(13).Text, u"SourceFile");
  EXPECT_EQ(cls.ClassIndex(), 7);
  EXPECT_EQ(cls.SuperclassIndex(), 2);
  EXPECT_EQ(cls.AccessFlags(), 0x21);
  EXPECT_EQ(cls.ClassName(cls.ClassIndex()), u"Hello");
  ASSERT_EQ(cls.Fields().size(), 1u);
  const TJavaFileFieldItem& init = cls.Fields()[0];
  EXPECT_EQ(init.Tag, tfMethod);
  EXPECT_EQ(init.Index, 5);
  EXPECT_EQ(init.DescriptorIndex, 6);
}

// Workers parse side by side, each listing into a sink of its own (the
// parser keeps per-thread buffers): every sink gets exactly one thread's
// listings, the same as one thread alone writes.
TEST(ClassFileListing, EachThreadWritesToItsOwnSink) {
  const std::vector<std::uint8_t> bytes = HelloClass().bytes();
  constexpr int kThreads = 4;
  constexpr int kParses = 200;
  std::string texts[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      StringSink sink;
      for (int i = 0; i < kParses; ++i) {
        TMemoryStream stream(bytes);
        TJavaFileClass cls(stream, u"Hello.class", sink);
      }
      texts[t] = sink.TakeText();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::string expected;
  for (int i = 0; i < kParses; ++i) expected += kHelloListing;
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(texts[t] == expected) << "thread " << t;
}

TEST(ClassFileListing, FromFileNameAndMissingFile) {
  const test::TempFolder tmp("parser");
  const std::string dir = tmp.string();
  const std::string path = dir + "/Hello.class";
  test::WriteFile(path, HelloClass().bytes());
  {
    StringSink capture;
    TJavaFileClass cls(FromUtf8(path), capture);
    EXPECT_EQ(cls.Stream(), nullptr);
    EXPECT_EQ(cls.FileName(), FromUtf8(path));
    EXPECT_NE(capture.Text().find("Source file: Hello.java\n"), std::string::npos);
  }
  StringSink capture;
  try {
    TJavaFileClass cls(FromUtf8(dir + "/Missing.class"), capture);
    FAIL() << "missing file parsed";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Datei " + ToUtf8(ExpandFileName(FromUtf8(dir + "/Missing.class"))) +
                  " kann nicht geöffnet werden. No such file or directory");
  }
  try {
    TJavaFileClass cls(FromUtf8(dir), capture);
    FAIL() << "folder parsed";
  } catch (const EFOpenError& error) {
    EXPECT_NE(std::string(error.what()).find("Is a directory"), std::string::npos);
  }
  EXPECT_EQ(capture.Text(), "");
}

// Listing-visible cases: each row is a class file and lines its listing must hold.
struct ListingCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> expected_lines;  // each must appear as a whole line, in order
  std::string error_kind;                   // empty: construction succeeds
};

// A class "T" without a superclass, flags `flags`: slots 1 and 2 hold its
// name, so what `fill` adds to the pool starts at slot 3.
template <typename Fill>
std::vector<std::uint8_t> ClassT(Fill fill, std::uint16_t flags = 0x21) {
  test::ClassBuilder b("T", "", flags);
  fill(b);
  return b.Bytes();
}

// "#nnnn: " + the tag in its 20-character column + the rest of the line.
std::string PoolLine(const char* slot, std::string tag, const std::string& rest) {
  tag.resize(20, ' ');
  return std::string("#") + slot + ": " + tag + rest;
}
const std::string kNoIndexes(11, ' ');

// A slot number as the listing writes it after a label.
std::string Decimal4(unsigned slot) {
  char text[8];
  std::snprintf(text, sizeof text, "%04u", slot);
  return text;
}

bool HasLinesInOrder(const std::string& listing, const std::vector<std::string>& lines,
                     std::string* missing) {
  std::size_t at = 0;
  for (const auto& line : lines) {
    const std::string needle = line + "\n";
    std::size_t found = listing.find(needle, at);
    while (found != std::string::npos && found != 0 && listing[found - 1] != '\n')
      found = listing.find(needle, found + 1);
    if (found == std::string::npos) {
      *missing = line;
      return false;
    }
    at = found + needle.size();
  }
  return true;
}

std::vector<ListingCase> ListingCases() {
  std::vector<ListingCase> cases;
  cases.push_back({"wrong magic stops after the magic line",
                   ClassBytes().header(3, 0xCAFEBABF).klass(2).bytes(),
                   {"=======", "T.class", "=======", "Magic: CAFEBABF"},
                   "Exception"});
  cases.push_back({"negative integer right after the tag column",
                   ClassT([](auto& b) { b.Integer(-2); }),
                   {"#0003: Integer             -2           "}, ""});
  cases.push_back({"float keeps the exact single value",
                   ClassT([](auto& b) { b.FloatBits(0x3DCCCCCD); }),
                   {"#0003: Float               0.100000001490116           "}, ""});
  cases.push_back({"long and double take two slots",
                   ClassT([](auto& b) {
                     b.Long(0x100000000ll);
                     b.DoubleBits(0x7FF0000000000000ull);
                     b.Integer(7);
                   }),
                   {"#0003: Long                4294967296           ",
                    "#0005: Double              INF           ",
                    "#0007: Integer             7           "}, ""});
  cases.push_back({"method handle reads four bytes",
                   ClassT([](auto& b) {
                     b.MethodHandle(6, 1);
                     b.Integer(1);
                   }),
                   {"#0003: MethodHandle        #0006.#0001 ", "#0004: Integer             1           "},
                   ""});
  cases.push_back({"empty utf8 consumes three bytes",
                   ClassT([](auto& b) {
                     b.Utf8("");
                     b.Integer(9);
                   }),
                   {"#0003: Utf8                           ", "#0004: Integer             9           "},
                   ""});
  cases.push_back({"control characters are escaped",
                   ClassT([](auto& b) { b.Utf8(std::string("a\tb\x01" "c\0d", 7)); }),
                   {"#0003: Utf8                           //  a#9b#1c#0d"}, ""});
  cases.push_back({"bytes above 0x7F are one character each",
                   ClassT([](auto& b) { b.Utf8("caf\xC3\xA9\x81\x9D"); }),
                   {"#0003: Utf8                           //  caf\xC3\x83\xC2\xA9\xC2\x81\xC2\x9D"}, ""});
  cases.push_back({"modern tags: dynamic, module, package",
                   ClassT([](auto& b) {
                     b.Dynamic(0, 2);
                     b.Module("T");
                     b.Package("T");
                   }),
                   {"#0003: Dynamic                  .#0002 ", "#0004: Module              #0001      ",
                    "#0005: Package             #0001      "}, ""});
  cases.push_back({"flags texts of a class",
                   ClassT([](auto&) {}, 0x0041), {"acess_flags $0041 public; "}, ""});
  cases.push_back({"class flags 0 end with one blank",
                   ClassT([](auto&) {}, 0), {"acess_flags $0000 ", "super_class: 0000 NONE"}, ""});
  {
    // A dummy tag consumes nothing: every later slot reads the same byte, and
    // the class header starts at it.
    ClassBytes b;
    b.header(5).klass(2).utf8("T").u1(2).u2(0x0001).u2(0x0001).u2(0).u2(0).u2(0).u2(0).u2(0);
    cases.push_back({"dummy tags repeat", b.bytes(),
                     {PoolLine("0003", "DUMMY02", kNoIndexes), PoolLine("0004", "DUMMY02", kNoIndexes),
                      "acess_flags $0200 interface"}, "EArgumentOutOfRangeException"});
  }
  {
    ClassBytes b;
    b.header(4).klass(2).utf8("T").u1(23);
    b.class_header(0x21, 1, 0).u2(0).u2(0).u2(0).u2(0);
    cases.push_back({"tag above 20 is unknown and consumes nothing", b.bytes(),
                     {PoolLine("0003", "UNKNOWN", kNoIndexes), "acess_flags $1700 ; interface; abstract; synthetic"},
                     "EArgumentOutOfRangeException"});
  }
  {
    // Field name index outside the pool: the guard finishes the half line.
    ClassBytes b;
    b.header(5).klass(2).utf8("T").utf8("I").utf8("ok");
    b.class_header(0x21, 1, 0).u2(0).u2(2);
    b.member(0x0019, 99, 3, 0);
    b.member(0x0001, 4, 3, 0);
    b.u2(0).u2(0);
    cases.push_back({"failing field record mid-line", b.bytes(),
                     {"Fields: 0002", "Access Flags: $0019 public; static; final",
                      "Name_index: 0099 !Error: Argument außerhalb des Bereichs",
                      "Access Flags: $0001 public", "Name_index: 0004 ok", "descriptor_index: 0003 I",
                      "attributes_count: 0000", ""}, ""});
  }
  {
    std::uint16_t text = 0;
    auto bytes = ClassT([&](auto& b) {
      text = b.String("s");
      b.Field(0x0019, "f", "I").ConstantValue(text);
    });
    cases.push_back({"string constant shows its tag and no value", bytes,
                     {"constant_index: " + Decimal4(text) + " CONSTANT_String : "}, ""});
  }
  {
    auto bytes = ClassT([](auto& b) {
      b.ClassAttribute("Synthetic", {});
      b.ClassAttribute("Custom", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'});
      b.SourceFile("T");
    });
    cases.push_back({"unknown attributes are skipped by length", bytes,
                     {"A: 01 name_index: 0003", "text : Synthetic", "A: 01 attr_length: 0000",
                      "A: 02 name_index: 0004", "text : Custom", "A: 02 attr_length: 0012",
                      "Unprocessed Attribute: Custom", "A: 03 name_index: 0005", "text : SourceFile",
                      "A: 03 attr_length: 0002", "Source file: T"}, ""});
  }
  {
    // A code_length of 2^31 or more is a negative size: the record fails.
    ClassBytes b;
    b.header(6).klass(2).utf8("T").utf8("m").utf8("()V").utf8("Code");
    b.class_header(0x21, 1, 0).u2(0).u2(0).u2(1);
    b.member(0x0001, 3, 4, 1).attribute(5, 0x80000000u).u2(0).u2(0).u4(0xFFFFFFF0u);
    b.u2(0);
    cases.push_back({"code length of 2^31 or more", b.bytes(),
                     {"A: 01 attr_length: -2147483648", "!Error: Range check error"}, ""});
  }
  {
    // Below 2^31 it is skipped without allocating it; the input then ends.
    ClassBytes b;
    b.header(6).klass(2).utf8("T").utf8("m").utf8("()V").utf8("Code");
    b.class_header(0x21, 1, 0).u2(0).u2(0).u2(1);
    b.member(0x0001, 3, 4, 1).attribute(5, 0x7FFFFFF0u).u2(0).u2(0).u4(0x7FFFFFF0u);
    // The class attribute count then comes from stale buffer bytes and
    // promises more than is left.
    cases.push_back({"huge code length is skipped", b.bytes(),
                     {"A: 01 attr_length: 2147483632", "", "Attributes", "----------"}, "EReadError"});
  }
  {
    ClassBytes b;
    b.header(3).klass(2).utf8("T").class_header(0x21, 1, 0).u2(0).u2(0xFFFF);
    cases.push_back({"field count that overruns the file", b.bytes(), {"Fields: 65535"}, "EReadError"});
  }
  {
    // Recognised attributes are read by their own layout; a length that lies
    // is listed but neither skips nor cuts anything.
    ClassBytes b;
    b.header(5).klass(2).utf8("T").utf8("SourceFile").utf8("Deprecated");
    b.class_header(0x21, 1, 0).u2(0).u2(0).u2(0);
    b.u2(2).attribute(3, 0x7FFFFFFFu).u2(2).attribute(4, 5);
    cases.push_back({"recognised attribute whose length lies", b.bytes(),
                     {"A: 01 attr_length: 2147483647", "Source file: T", "A: 02 name_index: 0004",
                      "text : Deprecated", "A: 02 attr_length: 0005"}, ""});
  }
  return cases;
}

TEST(ClassFileListing, CasesTable) {
  for (ListingCase& c : ListingCases()) {
    SCOPED_TRACE(c.name);
    const ParseResult r = Parse(c.bytes);
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(r.listing, c.expected_lines, &missing))
        << "missing line: [" << missing << "]\nlisting:\n" << r.listing;
    EXPECT_EQ(r.error_kind, c.error_kind) << r.error_message << "\nlisting:\n" << r.listing;
  }
}

TEST(ClassFileListing, SuperClassFailureLeavesHalfLine) {
  ClassBytes b;
  b.header(3).klass(2).utf8("T").class_header(0x21, 1, 77);
  const ParseResult r = Parse(b.bytes());
  EXPECT_EQ(r.error_kind, "EArgumentOutOfRangeException");
  EXPECT_TRUE(r.listing.ends_with("this_class: 0001 T\nsuper_class: 0077")) << r.listing;
}

// "MethodParameters" is listed as any unprocessed attribute, and its names
// are kept; a body whose length does not fit its count keeps none.
TEST(ClassFileModel, KeepsMethodParameterNames) {
  test::ClassBuilder b("p/Api");
  test::ClassBuilder::Writer good;
  good.u1(3).u2(b.Utf8("first")).u2(0).u2(0).u2(0x0010).u2(b.Utf8("third")).u2(0);
  b.Method(0x0401, "call", "(IJLjava/lang/String;)V").Attribute("MethodParameters", good.bytes);
  test::ClassBuilder::Writer short_body;
  short_body.u1(2).u2(b.Utf8("only")).u2(0);
  b.Method(0x0401, "other", "(II)V").Attribute("MethodParameters", short_body.bytes);
  const ParseResult r = Parse(b.Bytes());
  ASSERT_TRUE(r.cls) << r.error_message;
  const auto& methods = r.cls->Fields();
  ASSERT_EQ(methods.size(), 2u);
  ASSERT_EQ(methods[0].ParameterNameIndexes.size(), 3u);
  EXPECT_EQ(r.cls->PoolText(methods[0].ParameterNameIndexes[0]), u"first");
  EXPECT_EQ(methods[0].ParameterNameIndexes[1], 0);  // a parameter without a name
  EXPECT_EQ(r.cls->PoolText(methods[0].ParameterNameIndexes[2]), u"third");
  EXPECT_TRUE(methods[1].ParameterNameIndexes.empty());
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(r.listing,
                              {"A: 01 attr_length: 0013", "Unprocessed Attribute: MethodParameters",
                               "A: 01 attr_length: 0005", "Unprocessed Attribute: MethodParameters"},
                              &missing))
      << missing << "\n" << r.listing;
}

TEST(ClassFileModel, FillsMembersLocalsAndInnerClasses) {
  ClassBytes b;
  b.header(20)
      .klass(2).utf8("p/Outer")                                  // 1, 2
      .klass(4).utf8("p/Outer$In")                               // 3, 4
      .klass(6).utf8("p/I1").klass(8).utf8("p/I2")               // 5..8
      .utf8("f").utf8("I").utf8("Deprecated").utf8("ConstantValue")  // 9..12
      .integer(42)                                               // 13
      .utf8("m").utf8("(II)V").utf8("Code").utf8("LocalVariableTable")  // 14..17
      .utf8("this").utf8("InnerClasses");                        // 18, 19
  b.class_header(0x21, 1, 0);
  b.u2(2).u2(5).u2(7);
  b.u2(1).member(0x0019, 9, 10, 2).attribute(11, 0).attribute(12, 2).u2(13);
  b.u2(1).member(0x0001, 14, 15, 1);
  // Code with two local-variable tables: this+a, then b.
  b.attribute(16, 12 + 2 + 2 + (6 + 2 + 20) + (6 + 2 + 10)).u2(1).u2(3).u4(1).u1(0xB1).u2(0).u2(2);
  b.attribute(17, 22).u2(2).u2(0).u2(1).u2(18).u2(2).u2(0).u2(0).u2(1).u2(9).u2(10).u2(1);
  b.attribute(17, 12).u2(1).u2(1).u2(1).u2(14).u2(10).u2(2);
  // Class attributes: Deprecated (no effect), InnerClasses with a broken row
  // first, then two rows naming this class as outer.
  b.u2(2).attribute(11, 0).attribute(19, 2 + 3 * 8).u2(3);
  b.u2(99).u2(1).u2(0).u2(0);
  b.u2(3).u2(1).u2(0).u2(0);
  b.u2(5).u2(1).u2(0).u2(0);
  const ParseResult r = Parse(b.bytes());
  ASSERT_TRUE(r.cls) << r.error_kind << ": " << r.error_message << "\n" << r.listing;
  const auto& fields = r.cls->Fields();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].Tag, tfInterface);
  EXPECT_EQ(fields[0].Index, 5);
  EXPECT_EQ(fields[1].Tag, tfInterface);
  EXPECT_EQ(fields[2].Tag, tfField);
  EXPECT_TRUE(fields[2].IsDeprecated);
  EXPECT_EQ(fields[2].ConstantIndex, 13);
  EXPECT_EQ(fields[3].Tag, tfMethod);
  EXPECT_EQ(fields[3].ConstantIndex, 0);
  ASSERT_EQ(fields[3].LocalVariables().size(), 3u);
  EXPECT_EQ(fields[3].LocalVariables()[0].NameIndex, 18);
  EXPECT_EQ(fields[3].LocalVariables()[1].NameIndex, 9);
  EXPECT_EQ(fields[3].LocalVariables()[1].Start, 0);
  EXPECT_EQ(fields[3].LocalVariables()[2].NameIndex, 14);
  EXPECT_EQ(fields[3].LocalVariables()[2].Start, 1);
  // Each row's slot, whatever its place in the table.
  EXPECT_EQ(fields[3].LocalVariables()[0].Index, 0);
  EXPECT_EQ(fields[3].LocalVariables()[1].Index, 1);
  EXPECT_EQ(fields[3].LocalVariables()[2].Index, 2);
  EXPECT_EQ(r.cls->OuterClassIndex(), 3);  // the first row naming this class as outer
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(r.listing,
                              {"Interface: p/I1", "Interface: p/I2", "constant_index: 0013 CONSTANT_Integer : 42",
                               "2 variables", "this : p/Outer", "f : I", "1 variables", "m : I",
                               "3 Inner Classes", "Inner_class_info: p/Outer$In",
                               "Outer_class_info: p/Outer", "Inner_class_info: p/I1"},
                              &missing))
      << missing << "\n" << r.listing;
}

TEST(ClassFileModel, PoolEdgeShapes) {
  // Pool count 0 and 1 are both empty pools.
  for (std::uint32_t count : {0u, 1u}) {
    ClassBytes b;
    b.header(count).class_header(0x21, 0, 0);
    const ParseResult r = Parse(b.bytes());
    ASSERT_FALSE(r.cls);  // this_class 0 numbers no entry
    EXPECT_EQ(r.error_kind, "EArgumentOutOfRangeException");
    EXPECT_NE(r.listing.find("constant_pool_count: 000" + std::to_string(count) + "\nacess_flags"),
              std::string::npos);
  }
  // A Long in the last slot still gets its filler: count items in all.
  ClassBytes b;
  b.header(4).klass(2).utf8("T").int64(~0ull).class_header(0x21, 1, 0).u2(0).u2(0).u2(0).u2(0);
  const ParseResult r = Parse(b.bytes());
  ASSERT_TRUE(r.cls) << r.listing;
  ASSERT_EQ(r.cls->PoolItems().size(), 4u);
  EXPECT_EQ(std::get<std::int64_t>(r.cls->PoolItems()[2].Value), -1);
  EXPECT_EQ(r.cls->PoolItems()[3].Tag, CONSTANT_DUMMY00);
}

// The strict accessors give no text for a slot of the wrong kind, where the
// lenient ones give whatever Text the entry has or fail one step later.
TEST(ClassFileModel, StrictPoolAccessors) {
  ClassBytes b;
  b.header(9)
      .klass(2).utf8("T")  // 1, 2
      .klass(4).integer(1)  // 3 names a non-Utf8 entry, 4
      .klass(99)            // 5 names no entry
      .int64(5)             // 6, 7 (unusable)
      .string(2);           // 8
  b.class_header(0x21, 1, 0).u2(0).u2(0).u2(0).u2(0);
  const ParseResult r = Parse(b.bytes());
  ASSERT_TRUE(r.cls) << r.error_kind << ": " << r.error_message;
  const TJavaFileClass& cls = *r.cls;
  const struct {
    int slot;
    const char16_t* utf8;        // null: no Utf8 text
    const char16_t* class_name;  // null: no class name
  } rows[] = {
      {1, nullptr, u"T"}, {2, u"T", nullptr},     {3, nullptr, nullptr}, {4, nullptr, nullptr},
      {5, nullptr, nullptr}, {7, nullptr, nullptr}, {8, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.slot);
    const std::u16string_view* utf8 = cls.Utf8Text(row.slot);
    const std::u16string_view* name = cls.ClassNameText(row.slot);
    ASSERT_EQ(utf8 != nullptr, row.utf8 != nullptr);
    if (utf8 != nullptr) {
      EXPECT_EQ(*utf8, row.utf8);
    }
    ASSERT_EQ(name != nullptr, row.class_name != nullptr);
    if (name != nullptr) {
      EXPECT_EQ(*name, row.class_name);
    }
  }
  for (int slot : {0, 9, -1}) {
    EXPECT_THROW(cls.Utf8Text(slot), EArgumentOutOfRangeException);
    EXPECT_THROW(cls.ClassNameText(slot), EArgumentOutOfRangeException);
  }
  EXPECT_EQ(cls.ClassName(3), u"");  // the Integer's empty Text
  EXPECT_THROW(cls.ClassName(5), EArgumentOutOfRangeException);
}

// A stream (not a memory stream, so the parser reads it as it reads a file)
// that notes, at every read, the end of the bytes asked for and how much of
// the listing was written before.
class RecordingStream final : public TStream {
 public:
  struct ReadMark {
    std::int64_t end;
    std::size_t listed;
  };
  RecordingStream(std::vector<std::uint8_t> bytes, const StringSink& capture)
      : bytes_(std::move(bytes)), capture_(capture) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    marks_.push_back({position_ + count, capture_.Text().size()});
    const std::int64_t size = Size();
    if (count <= 0 || position_ >= size) return 0;
    const std::int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    return position_ = ClampedPosition(offset, origin);
  }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  const std::vector<ReadMark>& Marks() const { return marks_; }

 private:
  std::vector<std::uint8_t> bytes_;
  const StringSink& capture_;
  std::vector<ReadMark> marks_;
};

// Every prefix of a real class parses to a listing that holds, unchanged,
// everything the full parse listed before it first asked for a byte beyond
// the cut, and then ends in an error: truncation never passes unnoticed.
TEST(ClassFileRobustness, EveryTruncationEnds) {
  const ClassBytes hello = HelloClass();
  std::string full;
  std::vector<RecordingStream::ReadMark> marks;
  {
    StringSink capture;
    RecordingStream stream(hello.bytes(), capture);
    TJavaFileClass cls(stream, u"Hello.class", capture);
    full = capture.Text();
    marks = stream.Marks();
  }
  ASSERT_EQ(full, kHelloListing);  // streams and memory list alike

  // The error that ends the parse of each prefix, by ranges of prefix length.
  // Two cuts pass without an error: a count cut short reads stale buffer
  // bytes that say 0, and the reading rules go on with them.
  const struct {
    std::size_t from;
    const char* kind;
  } endings[] = {
      {0, "Exception"},                        // magic cut short
      {4, "EArgumentOutOfRangeException"},     // pool count cut: this_class 0
      {24, "EReadError"},                      // a Utf8 longer than what is left
      {58, "EArgumentOutOfRangeException"},
      {61, "EReadError"},
      {94, "EArgumentOutOfRangeException"},
      {105, "EReadError"},
      {128, "EArgumentOutOfRangeException"},  // this_class or super_class cut
      {134, "EReadError"},
      {136, ""},                               // methods count cut
      {140, "EReadError"},
      {181, ""},                               // class attributes count cut
      {183, "EReadError"},
      {191, "EArgumentOutOfRangeException"},  // SourceFile index cut
  };
  std::size_t row = 0;
  for (std::size_t n = 0; n < hello.size(); ++n) {
    SCOPED_TRACE("prefix " + std::to_string(n));
    while (row + 1 < std::size(endings) && endings[row + 1].from <= n) ++row;
    const ParseResult r = Parse(hello.prefix(n), u"Hello.class");
    EXPECT_EQ(r.error_kind, endings[row].kind) << r.error_message;
    std::size_t listed = full.size();
    for (const auto& mark : marks) {
      if (mark.end > static_cast<std::int64_t>(n)) {
        listed = mark.listed;
        break;
      }
    }
    EXPECT_EQ(r.listing.substr(0, listed), full.substr(0, listed));
  }
}

// Input in memory is read in place, any other stream through reads into
// buffers; a cut file must list the same either way, stale buffer bytes of a
// short read included. Every prefix of classes with constants, code, local
// variables and inner classes.
TEST(ClassFileRobustness, MemoryAndStreamAgreeOnEveryPrefix) {
  std::vector<std::vector<std::uint8_t>> classes = {HelloClass().bytes()};
  for (const char* name : {"fixtures/constants/Constants.class", "fixtures/nested/Outer.class",
                           "fixtures/indy/Lambdas.class"}) {
    const std::string bytes = test::ReadFile(test::FixtureClassesFolder() / name);
    classes.emplace_back(bytes.begin(), bytes.end());
  }
  for (const auto& whole : classes) {
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      const ParseResult memory = Parse(prefix);
      StringSink capture;
      RecordingStream stream(prefix, capture);
      std::string kind;
      try {
        TJavaFileClass cls(stream, u"T.class", capture);
      } catch (const Exception& error) {
        kind = error.KindName();
      }
      ASSERT_EQ(capture.Text(), memory.listing) << "prefix " << n << " of " << whole.size();
      ASSERT_EQ(kind, memory.error_kind) << "prefix " << n << " of " << whole.size();
    }
  }
}

TEST(ClassFileRobustness, LyingCountsFailFast) {
  // Utf8 length larger than what is left; attribute count larger than what is left.
  ClassBytes utf8;
  utf8.header(3).klass(2).u1(1).u2(0xFFFF).raw("abc");
  EXPECT_EQ(Parse(utf8.bytes()).error_kind, "EReadError");

  ClassBytes attrs;
  attrs.header(5).klass(2).utf8("T").utf8("m").class_header(0x21, 1, 0).u2(0).u2(0).u2(2);
  attrs.member(1, 3, 3, 0xFFFF).member(1, 3, 3, 0);
  attrs.u2(0);
  const ParseResult r = Parse(attrs.bytes());
  ASSERT_TRUE(r.cls) << r.listing;
  EXPECT_NE(r.listing.find("attributes_count: 65535\n!Error: Stream-Lesefehler\n"), std::string::npos)
      << r.listing;
  EXPECT_EQ(r.cls->Fields().size(), 2u);
}

TEST(ClassFileRobustness, NestedCodeIsBounded) {
  // Code attributes nested inside each other, deeper than any real method.
  ClassBytes b;
  b.header(5).klass(2).utf8("T").utf8("m").utf8("Code");
  b.class_header(0x21, 1, 0).u2(0).u2(0).u2(1).member(1, 3, 3, 1);
  for (int i = 0; i < 40; ++i) b.attribute(4, 0).u2(0).u2(0).u4(0).u2(0).u2(1);
  b.attribute(4, 0).u2(0).u2(0).u4(0).u2(0).u2(0);
  b.u2(0);
  const ParseResult r = Parse(b.bytes());
  ASSERT_TRUE(r.cls);
  EXPECT_NE(r.listing.find("!Error: Code attributes nested too deeply"), std::string::npos);
}

TEST(ValueText, GeneralFormat) {
  const struct {
    TValue value;
    const char16_t* text;
  } rows[] = {
      {TValue{}, u""},
      {TValue{std::int32_t{-2}}, u"-2"},
      {TValue{std::int64_t{INT64_MIN}}, u"-9223372036854775808"},
      {TValue{1.0}, u"1"},
      {TValue{0.0}, u"0"},
      {TValue{123.5}, u"123.5"},
      {TValue{1.0e20}, u"1E20"},
      {TValue{0.00009}, u"9E-5"},
      {TValue{0.0001}, u"0.0001"},
      {TValue{static_cast<double>(0.1f)}, u"0.100000001490116"},
      {TValue{999999999999999.0}, u"999999999999999"},
      {TValue{1e15}, u"1E15"},
      {TValue{-1.5e-7}, u"-1.5E-7"},
      {TValue{3.141592653589793}, u"3.14159265358979"},
      {TValue{1.0 / 0.0}, u"INF"},
      {TValue{-1.0 / 0.0}, u"-INF"},
      {TValue{0.0 / 0.0}, u"NAN"},
      {TValue{1.7976931348623157e308}, u"1.79769313486232E308"},
      {TValue{4.9e-324}, u"4.94065645841247E-324"},
  };
  for (const auto& row : rows) EXPECT_EQ(ValueText(row.value), row.text);
  EXPECT_EQ(ValueText(TValue{123.5}, u','), u"123,5");
}

TEST(AccessFlags, Texts) {
  EXPECT_EQ(AccessFlagsToText(0x0021, tfMethod), u"public; snychronized");
  EXPECT_EQ(AccessFlagsToText(0x0020, tfField), u"INVALID_____");
  EXPECT_EQ(AccessFlagsToText(0x0200, tfMethod), u"0");
  EXPECT_EQ(AccessFlagsToText(0x0041, tfClass), u"public; ");
  EXPECT_EQ(AccessFlagsToText(0, tfClass), u"");
  EXPECT_EQ(AccessFlagsToText(0x4019, tfField), u"public; static; final; enum");
}

}  // namespace
}  // namespace quillon
