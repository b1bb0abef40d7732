// Generated units must compile. The check compiles units made from classes
// built byte by byte here and from the javac fixtures (tests/fixtures/classes)
// with Free Pascal, in the Object Pascal dialect the units are written in,
// against the stand-ins of the bridge units in tests/fixtures/pascal.
// Skipped when fpc is not installed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "class_builder.h"
#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "generator/naming/unit_map.h"
#include "generator/types/type_mapping.h"
#include "generator/unit/library_unit.h"
#include "frontend/archive_mode.h"
#include "generator/unit/unit_writer.h"
#include "generator_support.h"
#include "process_runner.h"
#include "support/codepage.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/streams.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::ClassBuilder;

// The full path of a program on the search path, or "" when none is there.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    const fs::path candidate = fs::path(rest.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// The class of the complete example unit, and classes that use every shape a
// unit can take: constants of each kind, reserved names, overloads, arrays,
// every bridge unit, a nested class, a class in the default package, an
// interface and a reference from one generated unit to another.
std::vector<std::vector<std::uint8_t>> BuiltClasses() {
  std::vector<std::vector<std::uint8_t>> classes;
  {
    ClassBuilder b("com/example/Widget");
    test::AddWidgetMembers(b);
    classes.push_back(b.Bytes());
  }
  {
    const double inf = std::numeric_limits<double>::infinity();
    ClassBuilder b("com/example/Everything");
    b.Field(0x0001, "count", "I");
    b.Field(0x0019, "INT_MIN", "I").ConstantValue(b.Integer(std::numeric_limits<std::int32_t>::min()));
    b.Field(0x0019, "LONG_MIN", "J").ConstantValue(b.Long(std::numeric_limits<std::int64_t>::min()));
    b.Field(0x0019, "LONG_MAX", "J").ConstantValue(b.Long(std::numeric_limits<std::int64_t>::max()));
    b.Field(0x0019, "TENTH", "F").ConstantValue(b.Float(0.1f));
    b.Field(0x0019, "FLOAT_INF", "F").ConstantValue(b.FloatBits(0x7F800000));
    b.Field(0x0019, "DOUBLE_MAX", "D").ConstantValue(b.Double(std::numeric_limits<double>::max()));
    b.Field(0x0019, "DOUBLE_TINY", "D").ConstantValue(b.Double(std::numeric_limits<double>::denorm_min()));
    b.Field(0x0019, "POS_INF", "D").ConstantValue(b.Double(inf));
    b.Field(0x0019, "NEG_INF", "D").ConstantValue(b.Double(-inf));
    b.Field(0x0019, "NOT_A_NUMBER", "D").ConstantValue(b.Double(std::nan("")));
    b.Field(0x0019, "BIG", "D").ConstantValue(b.Double(1e20));
    b.Field(0x0019, "SMALL", "D").ConstantValue(b.Double(9e-5));
    b.Field(0x0019, "TEXT", "Ljava/lang/String;").ConstantValue(b.String("it's\ta\r\nline"));
    b.Field(0x0019, "EMPTY", "Ljava/lang/String;").ConstantValue(b.String(""));
    b.Field(0x0019, "BREAK", "Ljava/lang/String;").ConstantValue(b.String("\n"));
    b.Field(0x0019, "LATIN", "Ljava/lang/String;").ConstantValue(b.String("caf\xC3\xA9 \x80"));
    b.Field(0x001A, "HIDDEN", "Z").ConstantValue(b.Integer(1));
    b.Field(0x0011, "label", "Ljava/lang/String;");
    b.Field(0x0009, "widget", "Lcom/example/Widget;");
    b.Field(0x0001, "extras", "Landroid/os/Bundle;");
    b.Field(0x0041, "grid", "[[J");
    b.Method(0x0001, "<init>", "()V");
    b.Method(0x0001, "<init>", "(Landroid/content/Context;Landroid/util/AttributeSet;)V")
        .Code({{"this", "Lcom/example/Everything;"},
               {"context", "Landroid/content/Context;"},
               {"attrs", "Landroid/util/AttributeSet;"}});
    b.Method(0x0001, "type", "(I)V").Code({{"this", "Lcom/example/Everything;"}, {"end", "I"}});
    b.Method(0x0001, "show", "(I)V");
    b.Method(0x0001, "show", "(Ljava/lang/String;)V");
    b.Method(0x0001, "show", "([[Ljava/lang/String;)V");
    b.Method(0x0002, "show", "(J)V");
    b.Method(0x0009, "create", "()Lcom/example/Everything;");
    b.Method(0x0001, "matrix", "()[[I");
    b.Method(0x0001, "bytes", "([B)[B");
    b.Method(0x0001, "setListener", "(Landroid/view/View$OnClickListener;)V");
    b.Method(0x0001, "criteria", "()Landroid/location/Criteria;");
    b.Method(0x0001, "old", "()V").Deprecated();
    b.Method(0x0111, "nativeOne", "(JDFSCZB)Z");
    b.Method(0x0021, "syncOne", "()Ljava/util/List;");
    b.Method(0x0081, "varargs", "([Ljava/lang/Object;)V");
    b.Method(0x0002, "helper", "(Ljava/util/Map;)V");
    b.Method(0x0008, "<clinit>", "()V");
    b.Method(0x1001, "lambda$x$0", "()V");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("com/example/Everything$Inner");
    b.Method(0x0001, "<init>", "(Lcom/example/Everything;)V")
        .Code({{"this", "Lcom/example/Everything$Inner;"}, {"this$0", "Lcom/example/Everything;"}});
    b.Method(0x0001, "value", "()I");
    b.Field(0x1010, "this$0", "Lcom/example/Everything;");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("com/example/Listener", "java/lang/Object", 0x0601);
    b.Interface("java/util/EventListener");
    b.Field(0x0019, "MODE", "I").ConstantValue(b.Integer(2));
    b.Method(0x0401, "onEvent", "(Ljava/lang/String;)Z");
    b.Method(0x0401, "onEvent", "(Landroid/os/Bundle;)Z");
    classes.push_back(b.Bytes());
  }
  {
    // Reserved words as unit-name segments, in the unit line and in uses.
    ClassBuilder b("org/example/record/Record");
    b.Method(0x0001, "size", "()I");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("org/example/record/Type");
    b.Method(0x0001, "next", "()Lorg/example/record/Record;");
    classes.push_back(b.Bytes());
  }
  {
    // Names that Pascal, ignoring letter case, takes as one.
    ClassBuilder b("com/example/Clashes");
    b.Field(0x0019, "ANY", "I").ConstantValue(b.Integer(1));
    b.Method(0x0009, "any", "()I");
    b.Field(0x0001, "count", "I");
    b.Method(0x0001, "Count", "()I");
    b.Field(0x0011, "foo", "I");
    b.Field(0x0011, "FOO", "J");
    b.Method(0x0001, "setSSLContext", "(I)V");
    b.Method(0x0001, "setSslcontext", "(I)V");
    b.Method(0x0001, "run", "(I)V");
    b.Method(0x0001, "Run", "()V");
    b.Method(0x0001, "put", "(Lcom/example/Widget;)V");
    b.Method(0x0001, "put", "(Lother/Widget;)V");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("other/Widget");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("Plain");
    b.Method(0x0009, "widget", "()Lcom/example/Widget;");
    b.Method(0x0001, "<init>", "()V");
    b.Field(0x0019, "NAME", "Ljava/lang/String;").ConstantValue(b.String("Plain's"));
    classes.push_back(b.Bytes());
  }
  return classes;
}

// Writes the units and returns the names of the units written.
std::vector<std::string> WriteUnits(const fs::path& folder) {
  std::vector<std::string> units;
  const auto dump = [&](const TJavaFileClass& cls) {
    if (DumpJavaClass(cls, FromUtf8(folder.string())))
      units.push_back(ToUtf8(DottedClassName(cls.ClassName(cls.ClassIndex()))));
  };
  for (std::vector<std::uint8_t>& bytes : BuiltClasses()) dump(*test::ParseClassBytes(std::move(bytes)));

  // Module and package descriptors give no unit: dump leaves them out.
  for (const fs::path& file : test::FixtureClassFiles()) {
    NullSink listing;
    dump(TJavaFileClass(FromUtf8(file.string()), listing));
  }
  return units;
}

// The stand-ins of the bridge units.
fs::path StandIns() { return fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/pascal"; }

// Runs fpc on one source file in `scratch` against the stand-ins and the
// units; returns fpc's exit status and leaves what it printed in `log`.
int RunFpc(const std::string& fpc, const fs::path& scratch, const fs::path& units_folder,
           const std::string& source, std::string& log, const fs::path& stand_ins = StandIns()) {
  const std::string output = (scratch / "out").string();
  fs::create_directories(output);
  const test::ProcessResult r =
      test::RunProcess(fpc, {"-Mdelphi", "-Fu" + stand_ins.string(), "-Fu" + units_folder.string(),
                             "-FU" + output, "-FE" + output, (scratch / source).string()},
                       scratch.string());
  log = r.out + r.err;
  return r.status;
}

// Whether this fpc reads attributes ([JavaSignature(...)] before a type).
bool ReadsAttributes(const std::string& fpc, const fs::path& scratch, std::string& log) {
  test::WriteFile(scratch / "probe.pas",
                  "unit probe;\ninterface\nuses AndroidAPI.JNIBridge;\ntype\n"
                  "  [JavaSignature('a/b$C')]\n  JProbe = interface(JObject)\n  end;\nimplementation\nend.\n");
  return RunFpc(fpc, scratch, scratch, "probe.pas", log) == 0;
}

// Compiles a program that uses `units` (all in `units_folder`) against the
// stand-ins; returns fpc's exit status and leaves its output in `log`.
// Checks each unit's JavaSignature line on the way; when this fpc reads no
// attributes, those lines are checked by pattern and left out of what is
// compiled.
int CompileUnits(const std::string& fpc, const fs::path& scratch, const fs::path& units_folder,
                 const std::vector<std::string>& units, std::string& log, bool one_class_per_unit = true,
                 const fs::path& stand_ins = StandIns()) {
  const bool attributes = ReadsAttributes(fpc, scratch, log);
  if (!attributes) std::cout << "[ NOTE     ] fpc reads no attributes; JavaSignature lines checked by pattern\n";

  const std::regex signature(R"(  \[JavaSignature\('([^']|'')*'\)\])");
  const std::regex instance(R"(  J\w+ = interface\([\w.&]+\))");
  std::vector<std::string> uses_names;
  for (const std::string& unit : units) {
    const fs::path file = units_folder / (unit + ".pas");
    std::string rest;
    std::vector<std::string> lines = test::SplitCrLf(test::ReadFile(file), &rest);
    EXPECT_EQ(rest, "") << unit;
    int signatures = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].starts_with("unit ")) uses_names.push_back(lines[i].substr(5, lines[i].size() - 6));
      if (!lines[i].starts_with("  [JavaSignature(")) continue;
      ++signatures;
      EXPECT_TRUE(std::regex_match(lines[i], signature)) << unit << ": " << lines[i];
      EXPECT_TRUE(i + 1 < lines.size() && std::regex_match(lines[i + 1], instance)) << unit;
      if (!attributes) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i--));
    }
    if (one_class_per_unit) {
      EXPECT_EQ(signatures, 1) << unit;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    test::WriteFile(file, text);
  }

  // Units are named in the program as their "unit" lines spell them, reserved
  // words escaped.
  std::string program = "program check;\n\nuses\n";
  for (std::size_t i = 0; i < uses_names.size(); ++i)
    program += "  " + uses_names[i] + (i + 1 < uses_names.size() ? ",\n" : ";\n");
  program += "\nbegin\nend.\n";
  test::WriteFile(scratch / "check.pas", program);
  return RunFpc(fpc, scratch, units_folder, "check.pas", log, stand_ins);
}

TEST(UnitWriterCompileTest, GeneratedUnitsCompile) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::TempFolder scratch;
  const fs::path units_folder = scratch / "units";
  const std::vector<std::string> units = WriteUnits(units_folder);
  ASSERT_FALSE(units.empty());
  std::string log;
  EXPECT_EQ(CompileUnits(fpc, scratch.path(), units_folder, units, log), 0) << log;
  std::cout << "[ NOTE     ] " << units.size() << " units compiled with " << fpc << "\n";
}

// Hostile names and descriptors: each row adds its members to a class that
// also holds ordinary ones. The unit must compile, and apart from the rows'
// `kept` lines it must declare exactly what the class without the row's
// members declares: nothing added, nothing broken.
struct HostileRow {
  const char* label;
  void (*add)(ClassBuilder&);
  std::vector<std::string> kept;  // declaration lines, comments cut off; "#" stands for the row number
};

void AddOrdinaryMembers(ClassBuilder& b) {
  b.Method(0x0001, "ok", "()V");
  b.Field(0x0001, "count", "I");
  b.Field(0x0019, "LIMIT", "I").ConstantValue(b.Integer(3));
}

const std::vector<HostileRow>& HostileRows() {
  static const std::vector<HostileRow> rows = {
      {"method name that ends the unit",
       [](ClassBuilder& b) {
         b.Method(0x0001, "ok; cdecl; end; implementation initialization WriteLn('x'); end.", "()V");
       },
       {}},
      {"line break in a method name", [](ClassBuilder& b) { b.Method(0x0001, "a\r\nend.\r\nb", "()V"); }, {}},
      {"line break in a method descriptor",
       [](ClassBuilder& b) { b.Method(0x0001, "go", "()V\r\nimplementation\r\nbegin WriteLn('x'); end.\r\n//"); },
       {}},
      {"comment openers and closers in field names",
       [](ClassBuilder& b) {
         b.Field(0x0001, "x{", "I");
         b.Field(0x0001, "y}", "I");
         b.Field(0x0009, "(*z", "I");
         b.Field(0x0009, "w//", "I");
         b.Field(0x0009, "sp ace", "I");
       },
       {}},
      {"quote, brace and semicolon in types",
       [](ClassBuilder& b) {
         b.Method(0x0001, "go", "(Lfoo'bar;)V");
         b.Method(0x0001, "go2", "(Lx{y;)V");
         b.Method(0x0009, "make", "()Lp/Q;R;");
       },
       {}},
      {"package that is no unit name", [](ClassBuilder& b) { b.Method(0x0001, "go", "(Lfoo bar/Baz;)V"); }, {}},
      {"field descriptor whose tail holds a line break",
       [](ClassBuilder& b) { b.Field(0x0001, "tail", "I\r\nend.\r\n{"); },
       {"    function _Gettail : Integer; cdecl;", "    procedure _Settail(Value : Integer) ; cdecl;",
        "    property tail : Integer read _Gettail write _Settail;"}},
      {"local-variable names that are no identifiers",
       [](ClassBuilder& b) {
         b.Method(0x0001, "run", "(ILjava/lang/String;)V")
             .Code({{"this", "Lcom/example/Hostile;"}, {"a'b); end.", "I"}, {"s\r\n", "Ljava/lang/String;"}});
       },
       {"    procedure run(Integerparam0 : Integer; JStringparam1 : JString) ; cdecl;"}},
      // Types come from the descriptor, so the row gives only the name.
      {"local-variable type that is no type",
       [](ClassBuilder& b) {
         b.Method(0x0001, "run", "(I)V").Code({{"this", "Lcom/example/Hostile;"}, {"p", "Lx;y'z;"}});
       },
       {"    procedure run(p : Integer) ; cdecl;"}},
      {"constant with a hostile name and a hostile value",
       [](ClassBuilder& b) {
         b.Field(0x0019, "K}; implementation", "I").ConstantValue(b.Integer(1));
         b.Field(0x001A, "TEXT", "Ljava/lang/String;").ConstantValue(b.String("'); end.\r\n{ (* //"));
       },
       {"  TJHostile#TEXT = '''); end.'#13#10'{ (* //';"}},
      // No Object Pascal compiler takes a longer identifier; a field's
      // accessors add four characters to its name.
      {"names longer than 255 characters",
       [](ClassBuilder& b) {
         b.Method(0x0001, std::string(256, 'm'), "()V");
         b.Field(0x0001, std::string(252, 'f'), "I");
         b.Method(0x0001, "go", "(L" + std::string(300, 'C') + ";)V");
       },
       {}},
      {"empty and odd descriptors",
       [](ClassBuilder& b) {
         b.Field(0x0001, "none", "");
         b.Field(0x0001, "voided", "V");
         b.Method(0x0001, "odd", "(");
         b.Method(0x0001, "odd2", ")");
       },
       {}},
  };
  return rows;
}

// The unit's lines without banner and GUID lines, each member line cut at its
// comment (the descriptor).
std::vector<std::string> DeclarationLines(const std::u16string& unit) {
  std::vector<std::string> out;
  for (std::string line : test::SplitCrLf(ToUtf8(unit))) {
    if (line.starts_with("// Generated by") || line.starts_with("    ['{")) continue;
    if (line.starts_with("    ")) {
      const std::size_t comment = line.find("  // ");
      if (comment != std::string::npos) line.resize(line.find_last_not_of(' ', comment) + 1);
    }
    out.push_back(line);
  }
  return out;
}

TEST(UnitWriterCompileTest, HostileNamesAndDescriptorsAddOrBreakNothing) {
  test::TempFolder scratch;
  const fs::path units_folder = scratch / "units";
  fs::create_directories(units_folder);
  std::vector<std::string> units;
  int row_number = 0;
  for (const HostileRow& row : HostileRows()) {
    SCOPED_TRACE(row.label);
    const std::string number = std::to_string(row_number++);
    const std::string name = "com/example/Hostile" + number;
    ClassBuilder clean(name);
    AddOrdinaryMembers(clean);
    ClassBuilder hostile(name);
    AddOrdinaryMembers(hostile);
    row.add(hostile);
    const std::u16string clean_unit = test::UnitChars(BuildUnitText(*test::ParseClass(clean)).value().Bytes);
    const std::u16string hostile_unit = test::UnitChars(BuildUnitText(*test::ParseClass(hostile)).value().Bytes);
    for (char16_t c : hostile_unit) ASSERT_TRUE(c >= 32 || c == u'\r' || c == u'\n') << ToUtf8(hostile_unit);

    std::vector<std::string> lines = DeclarationLines(hostile_unit);
    for (std::string expected : row.kept) {
      const std::size_t mark = expected.find('#');
      if (expected.starts_with("  TJ") && mark != std::string::npos) expected.replace(mark, 1, number);
      const auto found = std::find(lines.begin(), lines.end(), expected);
      ASSERT_NE(found, lines.end()) << expected << "\n" << ToUtf8(hostile_unit);
      lines.erase(found);
    }
    EXPECT_EQ(lines, DeclarationLines(clean_unit)) << ToUtf8(hostile_unit);
    if (DumpJavaClass(*test::ParseClass(hostile), FromUtf8(units_folder.string())))
      units.push_back(ToUtf8(DottedClassName(FromUtf8(name))));
  }
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  std::string log;
  EXPECT_EQ(CompileUnits(fpc, scratch.path(), units_folder, units, log), 0) << log;
}

// A class whose unit name would not be made of identifiers is refused, and
// nothing is written; module and package descriptors get no unit, silently.
TEST(UnitWriterCompileTest, ClassNamesThatGiveNoUnit) {
  struct Row {
    std::string internal_name;
    bool refused;  // else: no unit, no error
  };
  const Row rows[] = {
      {"com/ex ample/A", true}, {"com/example/A;B", true}, {"a/b'c", true}, {"x{y", true},
      {"com/(*x", true},        {"a//b", true},           {"a/b\nc", true}, {"", true},
      {"/x", true},             {"1a/B", true},           {"a/b/", true},   {"module-info", false},
      {"a/b/package-info", false},
      // A unit file name "<name>.pas" of more than 255 characters, an
      // identifier (JFooClass) of more than 255.
      {"p/" + std::string(250, 'a'), true}, {std::string(250, 'b'), true},
      // Units every generated unit or program uses: one beside them would
      // shadow them.
      {"System", true}, {"SysUtils", true}, {"system/Classes", true}, {"Androidapi/JNI/JavaTypes", true},
      {"AndroidAPI/JNIBridge", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.internal_name);
    test::TempFolder out;
    ClassBuilder b(row.internal_name);
    b.Method(0x0001, "ok", "()V");
    const auto cls = test::ParseClass(b);
    if (row.refused) {
      EXPECT_THROW(BuildUnitText(*cls), Exception);
      try {
        BuildUnitText(*cls);
      } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().starts_with(u"No unit for ")) << error.what();
        EXPECT_LT(error.Message().size(), 300u) << error.what();
      }
      EXPECT_THROW(DumpJavaClass(*cls, FromUtf8(out.string())), Exception);
    } else {
      EXPECT_FALSE(BuildUnitText(*cls).has_value());
      EXPECT_FALSE(DumpJavaClass(*cls, FromUtf8(out.string())));
    }
    EXPECT_TRUE(out.Entries().empty());
  }
  // A this_class slot that numbers an Integer, and a Class whose name slot
  // numbers an Integer: never a unit named "" (".pas", "unit ;"). The reader
  // may refuse such a class already; if it does not, the generator does.
  for (int shape = 0; shape < 2; ++shape) {
    test::TempFolder out;
    ClassBuilder b("com/example/Named");
    const std::uint16_t number = b.Integer(7);
    b.SetThisClassIndex(shape == 0 ? number
                                   : b.Raw({7, static_cast<std::uint8_t>(number >> 8),
                                            static_cast<std::uint8_t>(number & 0xFF)}));
    std::unique_ptr<TJavaFileClass> cls;
    try {
      cls = test::ParseClass(b);
    } catch (const Exception&) {
    }
    if (cls) {
      EXPECT_THROW(DumpJavaClass(*cls, FromUtf8(out.string())), Exception) << shape;
    }
    EXPECT_TRUE(out.Entries().empty());
  }
}

// ---- one unit for a whole input ----

std::string UnitTextWithoutTimeStamp(std::string_view bytes) {
  std::vector<std::string> lines = test::SplitCrLf(test::UnitUtf8(bytes));
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i != 1) out += lines[i] + "\n";
  return out;
}

// Classes for the library-unit rules: a name the bridge's table takes, two
// classes of one simple name, classes that refer to each other, a non-public
// class a public member refers to and one nobody refers to, a class the
// input lacks, a module descriptor.
std::vector<std::vector<std::uint8_t>> LibraryClasses() {
  std::vector<std::vector<std::uint8_t>> classes;
  {
    ClassBuilder b("com/a/Function");
    b.Method(0x0001, "apply", "(Ljava/util/function/Function;)Lcom/a/Function;");
    b.Method(0x0001, "other", "()Lx/one/Foo;");
    b.Field(0x0019, "LIMIT", "I").ConstantValue(b.Integer(4));
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("x/one/Foo");
    b.Method(0x0001, "twin", "(Ly/two/Foo;)V");
    b.Method(0x0001, "builder", "()Lx/one/Foo$Builder;");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("x/one/Foo$Builder");
    b.Method(0x0001, "build", "()Lx/one/Foo;");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("y/two/Foo");
    b.Method(0x0001, "hidden", "()Ly/two/Hidden;");
    b.Method(0x0001, "missing", "(Lq/Missing;)V");
    b.Method(0x0002, "secret", "()Ly/two/Unused;");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("y/two/Hidden", "java/lang/Object", 0x0020);
    b.Method(0x0001, "size", "()I");
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("y/two/Unused", "java/lang/Object", 0x0020);
    classes.push_back(b.Bytes());
  }
  {
    ClassBuilder b("module-info", "", 0x8000);
    classes.push_back(b.Bytes());
  }
  return classes;
}

TEST(LibraryUnitTest, RulesAndDeterminism) {
  std::vector<std::unique_ptr<TJavaFileClass>> parsed;
  for (std::vector<std::uint8_t>& bytes : LibraryClasses()) parsed.push_back(test::ParseClassBytes(std::move(bytes)));
  TLibraryUnit unit(u"Lib");
  for (const auto& cls : parsed) unit.Add(*cls);
  const std::string text = UnitTextWithoutTimeStamp(unit.BuildText());

  // The same classes in another order give the same unit.
  TLibraryUnit again(u"Lib");
  for (auto it = parsed.rbegin(); it != parsed.rend(); ++it) again.Add(**it);
  EXPECT_EQ(UnitTextWithoutTimeStamp(again.BuildText()), text);

  // Taken for writing part by part (on threads, too), the text is the same
  // each time it is written; the unit keeps no class afterwards.
  const TLibraryUnit::TText taken = again.TakeText(3);
  for (int round = 0; round < 2; ++round) {
    std::string parts;
    taken.Write([&](std::string_view part) { parts.append(part); });
    EXPECT_EQ(UnitTextWithoutTimeStamp(parts), text);
  }
  EXPECT_TRUE(again.InputClasses().empty());

  for (const char* expected : {
           "unit Lib;\n",
           // The class from outside is said; the input's non-public one is not.
           "to have them in full):\n//   q/Missing\n\ninterface\n",
           // The input's class keeps its name; the bridge's class of that
           // name is written with its unit.
           "  JFunctionClass = interface;\n  JFunction = interface;\n",
           "\n\n  JFunctionClass = interface(JObjectClass)\n",
           "(JFunctionparam0 : Androidapi.JNI.JavaTypes.JFunction) : JFunction; cdecl;",
           "  Jone_Foo_Builder = interface;\n",
           "function other : Jone_Foo; cdecl;",
           "procedure twin(Jtwo_Fooparam0 : Jtwo_Foo) ; cdecl;",
           "  [JavaSignature('y/two/Hidden')]\n  JHidden = interface(JObject)\n    ['{",
           "  [JavaSignature('q/Missing')]\n  JMissing = interface(JObject)\n    ['{",
           "const\n  TJFunctionLIMIT = 4;\n\nimplementation\n\nend.\n",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // A non-public class is declared without members; one nobody refers to,
  // and the module descriptor, not at all.
  EXPECT_EQ(text.find("function size"), std::string::npos) << text;
  EXPECT_EQ(text.find("Unused"), std::string::npos) << text;
  EXPECT_EQ(text.find("module"), std::string::npos) << text;
  // GUIDs are derived from the names: the same in both builds (checked
  // above) and different per interface.
  std::set<std::string> guids;
  std::size_t count = 0;
  for (const std::string& line : test::SplitCrLf(test::UnitUtf8(unit.BuildText())))
    if (line.starts_with("    ['{")) guids.insert(line), ++count;
  EXPECT_EQ(guids.size(), count);
  EXPECT_EQ(count, 12u);
}

TEST(LibraryUnitTest, UnitsCompile) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::TempFolder scratch;
  const fs::path units_folder = scratch / "units";
  fs::create_directories(units_folder);
  std::vector<std::string> units;
  const auto save = [&](const std::string& name, const TLibraryUnit& unit) {
    test::WriteFile(units_folder / (name + ".pas"), unit.BuildText());
    units.push_back(name);
  };

  // The rules' classes, and every javac fixture with the classes of the
  // per-class compile check, each set as one unit.
  {
    TLibraryUnit unit(u"Lib");
    for (std::vector<std::uint8_t>& bytes : LibraryClasses()) unit.Add(*test::ParseClassBytes(std::move(bytes)));
    save("Lib", unit);
  }
  {
    // The binding fixtures, each a fault units once had: names declared
    // twice, shadowed names, init methods, lost parameters, array elements,
    // a constant without a value.
    TLibraryUnit unit(u"Binding");
    const fs::path binding = fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/binding";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(binding))
      if (entry.path().extension() == ".class") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
      NullSink listing;
      unit.Add(TJavaFileClass(FromUtf8(file.string()), listing));
    }
    save("Binding", unit);
  }
  {
    TLibraryUnit unit(u"Fixtures");
    for (std::vector<std::uint8_t>& bytes : BuiltClasses()) unit.Add(*test::ParseClassBytes(std::move(bytes)));
    for (const fs::path& file : test::FixtureClassFiles()) {
      NullSink listing;
      unit.Add(TJavaFileClass(FromUtf8(file.string()), listing));
    }
    save("Fixtures", unit);
  }
  save("Empty", TLibraryUnit(u"Empty"));

  // Two libraries, the second built on the first: the second uses the
  // first's unit for its classes, under the names the first gives them.
  {
    std::vector<std::vector<std::uint8_t>> base;
    {
      ClassBuilder b("base/Node");
      b.Method(0x0001, "next", "()Lbase/Node;");
      b.Method(0x0001, "tree", "()Lbase/Tree;");
      base.push_back(b.Bytes());
    }
    {
      ClassBuilder b("base/Tree");
      b.Method(0x0001, "root", "()Lbase/Node;");
      base.push_back(b.Bytes());
    }
    {
      // It keeps its name in its unit; a unit that uses it names it with that
      // unit, since the bridge's java unit has a JFunction too.
      ClassBuilder b("base/util/Function");
      b.Method(0x0001, "self", "()Lbase/util/Function;");
      b.Method(0x0001, "wrap", "(Ljava/util/function/Function;)V");
      base.push_back(b.Bytes());
    }
    TLibraryUnit first(u"org.example.record.Base");
    for (std::vector<std::uint8_t>& bytes : base) first.Add(*test::ParseClassBytes(std::move(bytes)));
    save("org.example.record.Base", first);

    ClassBuilder b("user/Walker");
    b.Method(0x0001, "walk", "(Lbase/Tree;Lbase/util/Function;)Lbase/Node;");
    TLibraryUnit second(u"User");
    second.UseUnit(u"org.example.record.Base", std::make_shared<const TLibraryNames>(first.Names()));
    second.Add(*test::ParseClass(b));
    const std::string text = test::UnitUtf8(second.BuildText());
    EXPECT_NE(text.find("  org.example.&record.Base;\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("walk(JTreeparam0 : JTree; JFunctionparam1 : org.example.&record.Base.JFunction) : JNode;"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("JNode = interface"), std::string::npos) << text;
    save("User", second);
  }

  std::string log;
  EXPECT_EQ(CompileUnits(fpc, scratch.path(), units_folder, units, log, false), 0) << log;
}

// The golden units of one-unit and each-archive mode compile, the
// each-archive units together, one using another.
TEST(LibraryUnitTest, GoldenUnitsCompile) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::TempFolder scratch;
  const fs::path units_folder = scratch / "units";
  fs::create_directories(units_folder);
  const std::vector<std::string> units = {"Fixtures", "Lib.parent_group", "Lib.outer", "Lib.inner", "Lib.deeper"};
  for (const std::string& unit : units)
    fs::copy_file(fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/golden" / (unit + ".pas"),
                  units_folder / (unit + ".pas"));
  std::string log;
  EXPECT_EQ(CompileUnits(fpc, scratch.path(), units_folder, units, log, false), 0) << log;
}

// Adds every class of an archive, as the walker hands them over.
void AddArchive(TLibraryUnit& unit, const std::string& path) {
  TJavaJarFile jar(FromUtf8(path));
  jar.SetOnProcessFile([&](TJavaJarFile*, TStream& stream, const std::u16string& name) {
    stream.SetPosition(0);
    NullSink listing;
    unit.Add(TJavaFileClass(stream, name, listing));
  });
  jar.SetOnEntryFailure([&](const std::u16string& entry, const Exception& error) {
    ADD_FAILURE() << path << ": " << ToUtf8(entry) << ": " << error.what();
  });
  jar.Process();
}

// In one unit a class derives from its superclass: Gauge's interface is
// Widget's, so a program calls Widget's methods, and an overload Gauge adds,
// through a Gauge; the enum derives from the bridge's JEnum.
TEST(LibraryUnitTest, HierarchyCallsCompile) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::TempFolder scratch;
  const fs::path units_folder = scratch / "units";
  fs::create_directories(units_folder);
  TLibraryUnit unit(u"Widgets");
  AddArchive(unit, std::string(QUILLON_SOURCE_DIR) + "/examples/example.jar");
  const std::string text = test::UnitUtf8(unit.BuildText());
  for (const char* expected : {"  JGaugeClass = interface(JWidgetClass)\r\n", "  JGauge = interface(JWidget)\r\n",
                               "  JPalette = interface(JEnum)\r\n",
                               "    function init : JGauge; cdecl; overload;"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_LT(text.find("  JWidget = interface(JObject)"), text.find("  JGauge = interface(JWidget)"));
  test::WriteFile(units_folder / "Widgets.pas", unit.BuildText());
  std::string log;
  ASSERT_EQ(CompileUnits(fpc, scratch.path(), units_folder, {"Widgets"}, log, false), 0) << log;
  test::WriteFile(scratch / "hierarchy.pas",
                  "program hierarchy;\n\nuses\n  Androidapi.JNI.JavaTypes, Widgets;\n\n"
                  "var\n  gauge : JGauge;\n  text : JString;\n  palette : JPalette;\n  e : JEnum;\n\n"
                  "begin\n  gauge := nil;\n  text := nil;\n  palette := nil;\n"
                  "  if gauge <> nil then\n  begin\n"
                  "    gauge.show(1);\n"       // Widget's, through a Gauge
                  "    gauge.show(text);\n"    // its other overload
                  "    gauge.reset;\n"
                  "    gauge.setValue(gauge.getValue);\n"
                  "    e := palette;\n"        // an enum is a JEnum
                  "  end;\nend.\n");
  EXPECT_EQ(RunFpc(fpc, scratch.path(), units_folder, "hierarchy.pas", log), 0) << log;
}

// The routines an "inherited method is hidden" warning of fpc's names, as
// "<unit file>: <routine>", sorted: each warning's line read back from the
// unit as compiled.
std::vector<std::string> HiddenRoutines(const std::string& log, const fs::path& units_folder) {
  static const std::regex warning(R"(([^\s(]+\.pas)\((\d+),\d+\) Warning: An inherited method is hidden)");
  static const std::regex routine(R"(^    (?:function|procedure) &?(\w+))");
  std::vector<std::string> hidden;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), warning); it != std::sregex_iterator(); ++it) {
    const std::vector<std::string> lines = test::SplitCrLf(test::ReadFile(units_folder / (*it)[1].str()));
    const std::size_t number = std::stoul((*it)[2].str());
    std::smatch name;
    const std::string line = number - 1 < lines.size() ? lines[number - 1] : "";
    hidden.push_back((*it)[1].str() + ": " + (std::regex_search(line, name, routine) ? name[1].str() : line));
  }
  std::sort(hidden.begin(), hidden.end());
  return hidden;
}

// A class whose parent is in another unit (--each, --uses with the used
// unit's file or with its archive alone), or the bridge's JObject (every
// unit; a unit of one class knows no other parent): a routine named like one
// of the ancestor's with other parameters is marked overload, so that fpc
// hides nothing and both are called through the child; one with the same
// parameters declares it again and is left as it is. Free Pascal warns of
// those, whatever the mark: they are the only warnings.
TEST(LibraryUnitTest, OverloadsAcrossUnitsHideNothing) {
  const std::string fpc = FindOnPath("fpc");
  ClassBuilder shape("base/Shape");
  shape.Method(0x0001, "<init>", "(I)V");
  shape.Method(0x0001, "draw", "(I)V");
  shape.Method(0x0001, "resize", "(I)V");
  shape.Method(0x0009, "make", "(I)Lbase/Shape;");
  shape.Field(0x0001, "width", "I");
  ClassBuilder circle("app/Circle", "base/Shape");
  circle.Method(0x0001, "<init>", "(Ljava/lang/String;)V");
  circle.Method(0x0001, "draw", "(Ljava/lang/String;)V");
  circle.Method(0x0001, "resize", "(I)V");                   // Shape's again
  circle.Method(0x0009, "make", "(Ljava/lang/String;)Lapp/Circle;");
  circle.Method(0x0001, "toString", "(I)Ljava/lang/String;");
  circle.Method(0x0001, "equals", "(Ljava/lang/Object;)Z");  // Object's again
  circle.Method(0x0001, "paint", "()V");
  circle.Field(0x0001, "width", "J");                        // Shape's field hidden: _Getwidth again

  const std::vector<std::string> child_lines = {
      "    function init(JStringparam0 : JString) : JCircle; cdecl; overload;",
      "    function make(JStringparam0 : JString) : JCircle; cdecl; overload;",
      "    function _Getwidth : Int64; cdecl;  ",
      "    function equals(JObjectparam0 : JObject) : boolean; cdecl;  ",
      "    function toString(Integerparam0 : Integer) : JString; cdecl; overload;",
      "    procedure _Setwidth(Value : Int64) ; cdecl; overload;",
      "    procedure draw(JStringparam0 : JString) ; cdecl; overload;",
      "    procedure paint ; cdecl;  ",
      "    procedure resize(Integerparam0 : Integer) ; cdecl;  ",
  };
  const std::vector<std::string> per_class_lines = {
      "    function init(JStringparam0 : JString) : JCircle; cdecl; overload;",
      "    function make(JStringparam0 : JString) : JCircle; cdecl;  ",
      "    function toString(Integerparam0 : Integer) : JString; cdecl; overload;",
      "    procedure _Setwidth(Value : Int64) ; cdecl;  ",
      "    procedure draw(JStringparam0 : JString) ; cdecl;  ",
  };
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> runs;  // quillon's arguments, run by run in the folder
    std::string child;                           // the unit file of Circle
    std::vector<std::string> units;              // compiled, with the program that calls through a Circle
    std::vector<std::string> lines;              // lines of the child's unit
    std::vector<std::string> hidden;             // what fpc says is hidden
  } cases[] = {
      {"--each", {{"-q", "--each", "base.jar", "app.jar", "units"}}, "Lib.app.pas", {"Lib.base", "Lib.app"},
       child_lines,
       {"Lib.app.pas: _Getwidth", "Lib.app.pas: equals", "Lib.app.pas: resize"}},
      {"--uses, the used unit written before",
       {{"-q", "--unit", "Base", "base.jar", "units"}, {"-q", "--unit", "App", "--uses", "Base=base.jar", "app.jar", "units"}},
       "App.pas", {"Base", "App"}, child_lines, {"App.pas: _Getwidth", "App.pas: equals", "App.pas: resize"}},
      {"--uses, the used unit written after",
       {{"-q", "--unit", "App", "--uses", "Base=base.jar", "app.jar", "units"}, {"-q", "--unit", "Base", "base.jar", "units"}},
       "App.pas", {"Base", "App"}, child_lines, {"App.pas: _Getwidth", "App.pas: equals", "App.pas: resize"}},
      {"a unit of one class", {{"-q", "app.jar", "units"}}, "app.Circle.pas", {"app.Circle"}, per_class_lines,
       {"app.Circle.pas: equals"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder scratch;
    test::MakeZip(scratch / "base.jar", {test::ClassEntry(shape)});
    test::MakeZip(scratch / "app.jar", {test::ClassEntry(circle)});
    for (const std::vector<std::string>& args : c.runs) {
      const test::ProcessResult run = test::RunProcess(QUILLON_BINARY, args, scratch.string());
      ASSERT_EQ(run.status, 0) << run.err;
    }
    const fs::path units_folder = scratch / "units";
    const std::string child = test::ReadFile(units_folder / c.child);
    for (const std::string& line : c.lines) EXPECT_NE(child.find(line), std::string::npos) << line << "\n" << child;
    if (fpc.empty()) continue;
    std::string log;
    ASSERT_EQ(CompileUnits(fpc, scratch.path(), units_folder, c.units, log, false), 0) << log;
    EXPECT_EQ(HiddenRoutines(log, units_folder), c.hidden) << log;
    // Shape's routines, and JObject's, through a Circle.
    std::string program = "program calls;\n\nuses\n  Androidapi.JNI.JavaTypes";
    for (const std::string& unit : c.units) program += ",\n  " + unit;
    program +=
        ";\n\nvar\n  circle : JCircle;\n  circles : JCircleClass;\n  text : JString;\n\n"
        "begin\n  circle := nil;\n  circles := nil;\n  text := nil;\n"
        "  if circle <> nil then\n  begin\n"
        "    circle.draw(text);\n    circle.toString(2);\n    circle.toString;\n    circle.equals(circle);\n";
    if (c.units.size() > 1) program += "    circle.draw(1);\n    circles.init(1);\n    circles.make(1);\n";
    program += "    circles.init(text);\n    circles.init;\n    circles.make(text);\n  end;\nend.\n";
    test::WriteFile(scratch / "calls.pas", program);
    EXPECT_EQ(RunFpc(fpc, scratch.path(), units_folder, "calls.pas", log), 0) << log;
  }
}

// With --map android.=<unit>, a library's methods take the bridge's own
// JActivity: an app passes its activity without a cast. Without the map the
// unit declares a JActivity of its own, which the app's cannot be passed as.
TEST(LibraryUnitTest, MappedUnitsDeclareTheirClasses) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  ClassBuilder b("com/acme/Screen");
  b.Method(0x0001, "show", "(Landroid/app/Activity;)V");
  b.Method(0x0009, "current", "()Landroid/app/Activity;");
  const auto program = [&](const TUnitMap* map, std::string& text) {
    test::TempFolder scratch;
    const fs::path units_folder = scratch / "units";
    fs::create_directories(units_folder);
    TLibraryUnit unit(u"Acme");
    unit.SetUnitMap(map);
    unit.Add(*test::ParseClass(b));
    text = test::UnitUtf8(unit.BuildText());
    test::WriteFile(units_folder / "Acme.pas", unit.BuildText());
    std::string log;
    EXPECT_EQ(CompileUnits(fpc, scratch.path(), units_folder, {"Acme"}, log, false), 0) << log;
    test::WriteFile(scratch / "app.pas",
                    "program app;\n\nuses\n  Androidapi.JNI.App, Acme;\n\n"
                    "var\n  activity : Androidapi.JNI.App.JActivity;\n  screen : JScreen;\n\n"
                    "begin\n  activity := nil;\n  screen := nil;\n"
                    "  if screen <> nil then screen.show(activity);\nend.\n");
    return RunFpc(fpc, scratch.path(), units_folder, "app.pas", log);
  };
  const TUnitMap map(std::vector<TUnitMapEntry>{{u"android.", u"Androidapi.JNI.App"}});
  std::string mapped_text;
  EXPECT_EQ(program(&map, mapped_text), 0) << mapped_text;
  EXPECT_NE(mapped_text.find("  Androidapi.JNI.App;\r\n"), std::string::npos) << mapped_text;
  EXPECT_EQ(mapped_text.find("JActivity = interface"), std::string::npos) << mapped_text;
  std::string own_text;
  EXPECT_NE(program(nullptr, own_text), 0) << own_text;
  EXPECT_NE(own_text.find("  JActivity = interface(JObject)"), std::string::npos) << own_text;
}

// The folder of a small copy of the bridge whose units tag their interfaces
// (tests/fixtures/bridge), laid over the stand-ins for fpc: the tags are
// taken out when this fpc reads no attributes.
fs::path BridgeCopyStandIns(const fs::path& scratch, bool attributes) {
  const fs::path folder = scratch / "bridge-stand-ins";
  fs::create_directories(folder);
  for (const fs::path& from : {StandIns(), fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/bridge"}) {
    for (const auto& entry : fs::directory_iterator(from)) {
      if (entry.path().extension() != ".pas") continue;
      std::string text = test::ReadFile(entry.path());
      if (!attributes) text = std::regex_replace(text, std::regex(R"(\[JavaSignature\([^\]]*\)\])"), "");
      test::WriteFile(folder / entry.path().filename(), text);
    }
  }
  return folder;
}

// With --bridge, units take the classes the bridge's copy declares from the
// unit that declares them, under its names: java.util.Date is its JDate
// (qualified beside the library's own Date), java.sql.Date its Jsql_Date, and
// android.app.Activity its JActivity without --map, which an activity of the
// library derives from. The units compile against the copy, and an app
// passes the copy's objects without a cast.
TEST(BridgeCopyTest, UnitsTakeTheCopysClassesAndCompile) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::TempFolder scratch;
  const std::string jar = scratch / "hosts.jar";
  test::MakeZip(jar, test::FixtureEntries("binding", {"fixtures/binding/bridge/Date", "fixtures/binding/bridge/Host",
                                                      "fixtures/binding/bridge/HostActivity"}));
  const std::string copy = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/bridge";
  const fs::path units_folder = scratch / "units";
  const fs::path per_class_folder = scratch / "per-class";
  for (const auto& [args, folder] :
       {std::pair(std::vector<std::string>{"-q", "--bridge", copy, "--unit", "Hosts", jar}, units_folder),
        std::pair(std::vector<std::string>{"-q", "--bridge", copy, jar}, per_class_folder)}) {
    std::vector<std::string> arguments = args;
    arguments.push_back(folder.string());
    const test::ProcessResult run = test::RunProcess(QUILLON_BINARY, arguments, scratch.string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  const std::string text = test::ReadFile(units_folder / "Hosts.pas");
  for (const char* expected : {"  Androidapi.JNI.App,\r\n",
                               "    function init(created : Androidapi.JNI.JavaTypes.JDate) : JHost; cdecl;",
                               "    function history : TJavaArray<Androidapi.JNI.JavaTypes.JDate>; cdecl;",
                               "    function own(when : Androidapi.JNI.JavaTypes.JDate) : JDate; cdecl;",
                               "    procedure setDay(day : Jsql_Date) ; cdecl;",
                               "    procedure attach(activity : JActivity) ; cdecl;",
                               "    function state : JBundle; cdecl;",
                               "  JHostActivity = interface(JActivity)\r\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  for (const char* unexpected : {"(left out", "JActivity = interface(JObject)", "from outside the input"})
    EXPECT_EQ(text.find(unexpected), std::string::npos) << unexpected << "\n" << text;
  EXPECT_NE(test::ReadFile(per_class_folder / "fixtures.binding.bridge.Host.pas")
                .find("    function own(when : Androidapi.JNI.JavaTypes.JDate) : fixtures.binding.bridge.Date.JDate;"),
            std::string::npos);

  std::string log;
  const fs::path stand_ins = BridgeCopyStandIns(scratch.path(), ReadsAttributes(fpc, scratch.path(), log));
  ASSERT_EQ(CompileUnits(fpc, scratch.path(), units_folder, {"Hosts"}, log, false, stand_ins), 0) << log;
  test::WriteFile(scratch / "app.pas",
                  "program app;\n\nuses\n  Androidapi.JNI.JavaTypes, Androidapi.JNI.App, Hosts;\n\n"
                  "var\n  host : JHost;\n  activity : JActivity;\n  mine : JHostActivity;\n"
                  "  when : Androidapi.JNI.JavaTypes.JDate;\n  day : Jsql_Date;\n\n"
                  "begin\n  host := nil;\n  mine := nil;\n  day := nil;\n"
                  "  activity := mine;\n"  // an activity of the library is the bridge's
                  "  if host <> nil then\n  begin\n"
                  "    host.attach(activity);\n    host.setDay(day);\n"
                  "    when := host.created;\n    host.own(when);\n    when := day;\n"
                  "  end;\nend.\n");
  EXPECT_EQ(RunFpc(fpc, scratch.path(), units_folder, "app.pas", log, stand_ins), 0) << log;
  std::vector<std::string> per_class;
  for (const auto& entry : fs::directory_iterator(per_class_folder)) per_class.push_back(entry.path().stem().string());
  std::sort(per_class.begin(), per_class.end());
  EXPECT_EQ(CompileUnits(fpc, scratch.path(), per_class_folder, per_class, log, true, stand_ins), 0) << log;
}

// An app's libraries in one command: Debian's guava, guice and their
// annotations, and maven's core with what it depends on (those installed),
// each a unit in dependency order; all of them compile together.
TEST(EachModeTest, LibrariesCompileTogether) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::TempFolder scratch;
  const fs::path input = scratch / "libs";
  fs::create_directories(input);
  std::size_t copied = 0;
  for (const char* jar : {"guava", "guice", "atinject-jsr330-api", "aopalliance", "maven-core-3.x",
                          "maven-artifact-3.x", "maven-model-3.x", "maven-plugin-api-3.x", "maven-resolver-api",
                          "maven-resolver-util", "maven-settings-3.x", "plexus-utils", "sisu-plexus"}) {
    const fs::path from = fs::path("/usr/share/java") / (std::string(jar) + ".jar");
    if (!fs::exists(from)) continue;
    fs::copy_file(fs::canonical(from), input / from.filename());
    ++copied;
  }
  if (copied < 4) GTEST_SKIP() << "the Java libraries are not installed";
  const fs::path units_folder = scratch / "units";
  const test::ProcessResult run =
      test::RunProcess(QUILLON_BINARY, {"-q", "-v", "--each", input.string(), units_folder.string()}, scratch.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("quillon: units in dependency order: "), std::string::npos) << run.err;
  std::vector<std::string> units;
  for (const auto& entry : fs::directory_iterator(units_folder)) units.push_back(entry.path().stem().string());
  std::sort(units.begin(), units.end());
  // One unit per archive, and the one that declares the classes from
  // outside the set that they share.
  EXPECT_EQ(units.size(), copied + 1);
  EXPECT_TRUE(std::find(units.begin(), units.end(), "Lib.guava") != units.end());
  EXPECT_TRUE(std::find(units.begin(), units.end(), "Lib.Outside") != units.end());
  std::string log;
  EXPECT_EQ(CompileUnits(fpc, scratch.path(), units_folder, units, log, false), 0) << log.substr(0, 4000);
}

// Real libraries (Debian's libokhttp-java and libguava-java, skipped when not
// installed) and two archives made here, the second using the first's unit,
// each as one unit that must compile.
TEST(LibraryUnitTest, ArchivesCompile) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::TempFolder scratch;
  const fs::path units_folder = scratch / "units";
  fs::create_directories(units_folder);
  std::vector<std::string> units;
  const auto save = [&](const std::string& name, const TLibraryUnit& unit) {
    test::WriteFile(units_folder / (name + ".pas"), unit.BuildText());
    units.push_back(name);
  };

  for (const auto& [name, jar] : {std::pair<std::string, std::string>{"OkHttp", "/usr/share/java/okhttp.jar"},
                                  {"Guava", "/usr/share/java/guava.jar"}}) {
    if (!fs::exists(jar)) {
      std::cout << "[ NOTE     ] " << jar << " is not installed\n";
      continue;
    }
    TLibraryUnit unit(FromUtf8(name));
    AddArchive(unit, jar);
    save(name, unit);
    if (name == "Guava") {
      // Two runs over the same input give the same unit but for the time stamp.
      TLibraryUnit again(FromUtf8(name));
      AddArchive(again, jar);
      EXPECT_EQ(UnitTextWithoutTimeStamp(again.BuildText()), UnitTextWithoutTimeStamp(unit.BuildText()));
    }
  }

  {
    ClassBuilder node("base/Node");
    node.Method(0x0001, "tree", "()Lbase/Tree;");
    ClassBuilder tree("base/Tree");
    tree.Method(0x0001, "root", "()Lbase/Node;");
    ClassBuilder function("base/Function");
    function.Method(0x0001, "wrap", "(Ljava/util/function/Function;)Lbase/Function;");
    test::MakeZip(scratch / "base.jar", {test::ClassEntry(node), test::ClassEntry(tree), test::ClassEntry(function)});
    ClassBuilder user("user/Walker");
    user.Method(0x0001, "walk", "(Lbase/Tree;Lbase/Function;)Lbase/Node;");
    test::MakeZip(scratch / "user.jar", {test::ClassEntry(user)});

    TLibraryUnit base(u"Base");
    AddArchive(base, (scratch / "base.jar"));
    save("Base", base);
    // As --uses Base=base.jar: the names come from the archive alone.
    TLibraryUnit names_only(u"Base");
    AddArchive(names_only, (scratch / "base.jar"));
    TLibraryUnit unit(u"User");
    unit.UseUnit(u"Base", std::make_shared<const TLibraryNames>(names_only.Names()));
    AddArchive(unit, (scratch / "user.jar"));
    const std::string text = test::UnitUtf8(unit.BuildText());
    EXPECT_NE(text.find("walk(JTreeparam0 : JTree; JFunctionparam1 : Base.JFunction) : JNode;"),
              std::string::npos)
        << text;
    save("User", unit);
  }

  std::string log;
  EXPECT_EQ(CompileUnits(fpc, scratch.path(), units_folder, units, log, false), 0) << log.substr(0, 4000);
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// An app's libraries that both refer to a class none of them holds
// (kotlin.jvm.functions.Function1 from a library the app did not give):
// --each declares it once, in the unit of the set's classes from outside,
// so a value one library gives can be handed to the other without a cast.
TEST(EachModeTest, AClassFromOutsideIsOnePascalTypeForTheWholeSet) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::TempFolder scratch;
  ClassBuilder maker("com/acme/Maker");
  maker.Method(0x0009, "make", "()Lkotlin/jvm/functions/Function1;");
  ClassBuilder taker("org/other/Taker");
  taker.Method(0x0009, "take", "(Lkotlin/jvm/functions/Function1;)V");
  fs::create_directories(scratch / "libs");
  test::MakeZip(scratch / "libs/acme.jar", {test::ClassEntry(maker)});
  test::MakeZip(scratch / "libs/other.jar", {test::ClassEntry(taker)});
  const fs::path units_folder = scratch / "units";
  const test::ProcessResult run = test::RunProcess(
      QUILLON_BINARY, {"-q", "-v", "--each", scratch / "libs", units_folder.string()}, scratch.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("quillon: units in dependency order: Lib.Outside, Lib.acme, Lib.other\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("quillon: Lib.Outside declares 1 classes from outside the set: kotlin.jvm.functions.Function1\n"),
            std::string::npos)
      << run.err;
  const std::string outside = test::ReadFile(units_folder / "Lib.Outside.pas");
  EXPECT_NE(outside.find("  JFunction1 = interface(JObject)"), std::string::npos) << outside;
  for (const char* unit : {"Lib.acme.pas", "Lib.other.pas"}) {
    const std::string text = test::ReadFile(units_folder / unit);
    EXPECT_EQ(text.find("JFunction1 = interface"), std::string::npos) << text;
    EXPECT_NE(text.find("  Lib.Outside;"), std::string::npos) << text;
  }
  std::string log;
  ASSERT_EQ(CompileUnits(fpc, scratch.path(), units_folder, {"Lib.Outside", "Lib.acme", "Lib.other"}, log, false), 0)
      << log;
  test::WriteFile(scratch / "app.pas",
                  "program app;\n\nuses\n  Lib.acme, Lib.other;\n\n"
                  "var\n  maker : JMakerClass;\n  taker : JTakerClass;\n\n"
                  "begin\n  maker := nil;\n  taker := nil;\n"
                  "  if (maker <> nil) and (taker <> nil) then taker.take(maker.make);\nend.\n");
  EXPECT_EQ(RunFpc(fpc, scratch.path(), units_folder, "app.pas", log), 0) << log;
}

}  // namespace
}  // namespace quillon
