// Class files that declare huge lengths and counts: every claim at its
// maximum, with almost no bytes behind it. Each must end normally (listing,
// error line or unit) in bounded memory, never by a crash or an allocation
// the size of the claim.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "class_builder.h"
#include "class_bytes.h"
#include "process_runner.h"
#include "regression_support.h"
#include "test_support.h"

namespace quillon {
namespace {

using test::ClassBytes;

const std::string kBinary = QUILLON_BINARY;

// Runs the program on `bytes` as C.class in a folder of its own; the run must
// end on its own and stay under the memory bar.
test::MeasuredRun RunBounded(const std::vector<std::uint8_t>& bytes) {
  const test::TempFolder tmp("regression-class");
  test::WriteFile(tmp / "C.class", bytes);
  const test::MeasuredRun run = test::RunMeasured(kBinary, {"C.class"}, tmp.string());
  test::ExpectBounded(run);
  return run;
}

enum Slot : std::uint32_t {
  kThisName = 1, kThis, kObjectName, kObject, kCode, kUnknown, kVoidDescriptor, kMethodName,
  kLineNumbers, kLocals, kInnerClasses, kPoolCount
};

// Pool and class header of a class "C" extends java/lang/Object; the caller
// adds interfaces, fields, methods and attributes.
ClassBytes Start() {
  ClassBytes b;
  b.header(kPoolCount)
      .utf8("C").klass(kThisName)
      .utf8("java/lang/Object").klass(kObjectName)
      .utf8("Code").utf8("Unknown").utf8("()V").utf8("m")
      .utf8("LineNumberTable").utf8("LocalVariableTable").utf8("InnerClasses");
  b.class_header(0x0021, kThis, kObject);
  return b;
}

// No interfaces or fields, one public method "m()V" with one attribute,
// whose header the caller writes next.
ClassBytes OneMethod() { return Start().u2(0).u2(0).u2(1).member(0x0001, kMethodName, kVoidDescriptor, 1); }

// A Code attribute with the given code length and exception-table rows,
// followed by what is really there.
ClassBytes& Code(ClassBytes& b, std::uint32_t code_length, std::uint32_t exception_rows) {
  return b.attribute(kCode, 0x7FFFFFFF).u2(1).u2(1).u4(code_length).u2(exception_rows);
}

TEST(RegressionClass, HugeLengthsAndCountsStayBounded) {
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Row> rows;
  rows.push_back({"pool count 65535, the file ends after the header", ClassBytes().header(65535).bytes()});
  rows.push_back({"Utf8 length 65535 with 3 bytes behind it",
                  ClassBytes().header(2).u1(1).u2(65535).raw("abc").bytes()});
  rows.push_back({"interfaces count 65535", Start().u2(65535).u2(1).bytes()});
  rows.push_back({"fields count 65535", Start().u2(0).u2(65535).member(1, kMethodName, kVoidDescriptor, 0).bytes()});
  rows.push_back({"methods count 65535", Start().u2(0).u2(0).u2(65535).bytes()});
  rows.push_back({"class attributes count 65535", Start().u2(0).u2(0).u2(0).u2(65535).bytes()});
  rows.push_back({"method attributes count 65535",
                  Start().u2(0).u2(0).u2(1).member(1, kMethodName, kVoidDescriptor, 65535).bytes()});
  rows.push_back({"unknown attribute length 2^31 - 1",
                  Start().u2(0).u2(0).u2(0).u2(1).attribute(kUnknown, 0x7FFFFFFF).u4(0).bytes()});
  rows.push_back({"unknown attribute length 2^32 - 1",
                  Start().u2(0).u2(0).u2(0).u2(1).attribute(kUnknown, 0xFFFFFFFF).u4(0).bytes()});
  {
    ClassBytes b = OneMethod();
    rows.push_back({"code length 2^31 - 1", Code(b, 0x7FFFFFFF, 0).u2(0).bytes()});
  }
  {
    ClassBytes b = OneMethod();
    rows.push_back({"code length 2^32 - 1", Code(b, 0xFFFFFFFF, 0).u2(0).bytes()});
  }
  {
    ClassBytes b = OneMethod();
    rows.push_back({"exception table of 65535 rows", Code(b, 0, 65535).u2(0).bytes()});
  }
  {
    ClassBytes b = OneMethod();
    rows.push_back({"code attributes count 65535", Code(b, 0, 0).u2(65535).bytes()});
  }
  for (const std::uint32_t table : {kLineNumbers, kLocals, kInnerClasses}) {
    ClassBytes b = OneMethod();
    Code(b, 0, 0).u2(1).attribute(table, 0x7FFFFFFF).u2(65535).u4(0);
    rows.push_back({"a table of 65535 rows (line numbers, locals, inner classes)", b.bytes()});
  }
  {
    // One method of 65000 int parameters: deriving their names searched all
    // earlier ones each time, minutes for this one line.
    test::ClassBuilder b("C");
    b.Method(0x0001, "m", "(" + std::string(65000, 'I') + ")V");
    rows.push_back({"a descriptor of 65000 parameters", b.Bytes()});
  }
  {
    // A local-variable table naming 20000 parameters, then a second one
    // naming the last of them 60000 times more: each row looked for its
    // namesake by walking all earlier parameters. Slots: 1 m, 2 ()V, 3 C,
    // 4 Class C, 5 java/lang/Object, 6 Class, 7 Code, 8 LocalVariableTable,
    // 9 I, 10... names.
    ClassBytes b;
    b.header(10 + 20000).utf8("m").utf8("()V").utf8("C").klass(3).utf8("java/lang/Object").klass(5)
        .utf8("Code").utf8("LocalVariableTable").utf8("I");
    for (int i = 0; i < 20000; ++i) b.utf8("v" + std::to_string(i));
    b.class_header(0x0021, 4, 6).u2(0).u2(0).u2(1).member(0x0001, 1, 2, 1);
    b.attribute(7, 0x7FFFFFFF).u2(1).u2(1).u4(0).u2(0).u2(2);
    b.attribute(8, 2 + 20000 * 10).u2(20000);
    for (int i = 0; i < 20000; ++i) b.u2(0).u2(0).u2(10 + i).u2(9).u2(i);
    b.attribute(8, 2 + 60000 * 10).u2(60000);
    for (int i = 0; i < 60000; ++i) b.u2(0).u2(0).u2(10 + 19999).u2(9).u2(0);
    rows.push_back({"80000 parameter rows naming 20000 parameters", b.u2(0).bytes()});
  }
  {
    // 30000 fields of 30000 distinct class types: each type's unit was looked
    // for in the uses list by walking all earlier ones.
    test::ClassBuilder b("C");
    for (int i = 0; i < 30000; ++i) b.Field(0x0002, "f", "Lp/a" + std::to_string(i) + ";");
    rows.push_back({"30000 fields of distinct class types", b.Bytes()});
  }
  {
    // Code attributes nested in one another, each claiming the longest length.
    ClassBytes b = OneMethod();
    for (int depth = 0; depth < 200; ++depth) Code(b, 0, 0).u2(1);
    rows.push_back({"Code nested 200 deep", b.bytes()});
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const test::MeasuredRun r = RunBounded(row.bytes);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
    // Standard error holds nothing but a copy of the error line that ends the listing.
    if (r.status == 1) {
      EXPECT_TRUE(r.err.starts_with("!Error: ") && r.out.ends_with(r.err)) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// A unit repeats the names and types it declares, so real members can blow
// a small class file up: found while reviewing the generator for the fuzzing
// work, a 64 KiB class of 500 fields sharing one 60000-byte name made a
// 150 MB unit with 1.3 GB peak memory in 55 s. Such a unit is now refused
// before its text is built, parameters from a local-variable table row by
// row; rows sized well past the bound. Members whose names or types no
// unit can declare (longer than 255 characters) are left out before they
// cost anything, so their class converts.
TEST(RegressionClass, UnitTextAmplificationIsRefused) {
  const std::string long_name(60000, 'a');
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // The end of the listing; the run fails with it unless it is empty.
    std::string error = "!Error: EOutOfMemory: Zu wenig Arbeitsspeicher\n";
  };
  std::vector<Row> rows;
  {
    // The builder shares the name's Utf8 entry among the fields.
    test::ClassBuilder b("C");
    for (int i = 0; i < 500; ++i) b.Field(0x0001, long_name, "I");
    rows.push_back({"500 public fields sharing a 60000-byte name: left out", b.Bytes(), ""});
  }
  {
    test::ClassBuilder b("C");
    const std::string descriptor = "(L" + long_name + ";)V";
    for (int i = 0; i < 500; ++i) b.Method(0x0001, "m" + std::to_string(i), descriptor);
    rows.push_back({"500 methods taking a class of a 60000-byte name: left out", b.Bytes(), ""});
  }
  {
    // Names under the limit, but every line spells 5000 of them.
    const std::string descriptor = "(" + [] {
      std::string many;
      for (int i = 0; i < 5000; ++i) many += "La/B;";
      return many;
    }() + ")V";
    test::ClassBuilder b("C");
    for (int i = 0; i < 500; ++i) b.Method(0x0001, "m" + std::to_string(i), descriptor);
    rows.push_back({"500 methods sharing a descriptor of 5000 class parameters", b.Bytes()});
  }
  {
    const std::string descriptor = "(" + std::string(30000, 'I') + ")V";
    test::ClassBuilder b("C");
    for (int i = 0; i < 2000; ++i) b.Method(0x0001, "m", descriptor);
    rows.push_back({"2000 methods sharing a descriptor of 30000 parameters", b.Bytes()});
  }
  {
    // Every constant line repeats the 60000-byte class name.
    test::ClassBuilder b(long_name);
    const std::uint16_t seven = b.Integer(7);
    for (int i = 0; i < 2000; ++i) b.Field(0x0019, "k", "I").ConstantValue(seven);
    // No unit can hold a name that long, so none is made.
    rows.push_back({"2000 constants of a class with a 60000-byte name", b.Bytes(),
                    "its name is longer than a unit can hold (255 characters for its file name and its "
                    "identifiers)\n"});
  }

  {
    // 2000 parameter rows of one local-variable table, each of a type spelled
    // from 30000 "[" (330000 characters): 1.3 GB of text for the rows alone,
    // when types came from the table. They come from the descriptor, ()V
    // here, so the rows name nothing.
    // Slots: 1 m, 2 ()V, 3 C, 4 Class C, 5 java/lang/Object, 6 Class,
    // 7 Code, 8 LocalVariableTable, 9 the array descriptor, 10... names.
    ClassBytes b;
    b.header(10 + 2000).utf8("m").utf8("()V").utf8("C").klass(3).utf8("java/lang/Object").klass(5)
        .utf8("Code").utf8("LocalVariableTable").utf8(std::string(30000, '[') + "I");
    for (int i = 0; i < 2000; ++i) b.utf8("v" + std::to_string(i));
    b.class_header(0x0021, 4, 6).u2(0).u2(0).u2(1).member(0x0001, 1, 2, 1);
    b.attribute(7, 0x7FFFFFFF).u2(1).u2(1).u4(0).u2(0).u2(1);
    b.attribute(8, 2 + 2000 * 10).u2(2000);
    for (int i = 0; i < 2000; ++i) b.u2(0).u2(0).u2(10 + i).u2(9).u2(i);
    rows.push_back({"2000 parameters of a 30000-dimension array type", b.u2(0).bytes(), ""});
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const test::MeasuredRun r = RunBounded(row.bytes);
    EXPECT_EQ(r.status, row.error.empty() ? 0 : 1);
    EXPECT_TRUE(r.out.ends_with(row.error)) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
  }
}

}  // namespace
}  // namespace quillon
