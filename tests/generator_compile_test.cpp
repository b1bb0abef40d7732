// Generated units must compile. The check compiles units made from classes
// built byte by byte here and from the javac fixtures (tests/fixtures/classes)
// with Free Pascal, in the Object Pascal dialect the units are written in,
// against the stand-ins of the bridge units in tests/fixtures/pascal.
// Skipped when fpc is not installed.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "class_builder.h"
#include "classfile/class_file.h"
#include "generator/type_mapping.h"
#include "generator/unit_writer.h"
#include "generator_support.h"
#include "support/console.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::ClassBuilder;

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

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; returns its exit status and leaves its output in `output`.
int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    DumpJavaClass(cls, FromUtf8(folder.string()));
    units.push_back(ToUtf8(DottedClassName(cls.ClassName(cls.ClassIndex()))));
  };
  for (std::vector<std::uint8_t>& bytes : BuiltClasses()) dump(*test::ParseClassBytes(std::move(bytes)));

  const fs::path fixtures = fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/classes";
  if (fs::is_directory(fixtures)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fixtures)) {
      const std::string name = entry.path().filename().string();
      // Module and package descriptors are no classes: their names are no
      // Pascal identifiers.
      if (entry.path().extension() == ".class" && name != "module-info.class" && name != "package-info.class")
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      ScopedConsoleCapture listing;
      const TJavaFileClass cls(FromUtf8(file.string()));
      dump(cls);
    }
  }
  return units;
}

TEST(UnitWriterCompileTest, GeneratedUnitsCompile) {
  const std::string fpc = FindOnPath("fpc");
  if (fpc.empty()) GTEST_SKIP() << "fpc is not installed";
  test::ScratchFolder scratch;
  const fs::path units_folder = scratch / "units";
  const fs::path output = scratch / "out";
  fs::create_directories(output);
  const fs::path stand_ins = fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/pascal";
  const std::string compile = Quoted(fpc) + " -Mdelphi -Fu" + Quoted(stand_ins.string()) + " -Fu" +
                              Quoted(units_folder.string()) + " -FU" + Quoted(output.string()) + " -FE" +
                              Quoted(output.string()) + " ";

  const std::vector<std::string> units = WriteUnits(units_folder);
  ASSERT_FALSE(units.empty());

  // This compiler version may not read attributes; then the JavaSignature
  // line is checked here and left out of what is compiled.
  std::string log;
  {
    std::ofstream probe(scratch / "probe.pas");
    probe << "unit probe;\ninterface\nuses AndroidAPI.JNIBridge;\ntype\n"
             "  [JavaSignature('a/b$C')]\n  JProbe = interface(JObject)\n  end;\nimplementation\nend.\n";
  }
  const bool attributes = RunCommand(compile + Quoted((scratch / "probe.pas").string()), log) == 0;
  if (!attributes) std::cout << "[ NOTE     ] fpc reads no attributes; JavaSignature lines checked by pattern\n";

  const std::regex signature(R"(  \[JavaSignature\('([^']|'')*'\)\])");
  const std::regex instance(R"(  J\w+ = interface\(JObject\))");
  for (const std::string& unit : units) {
    const fs::path file = units_folder / (unit + ".pas");
    std::string rest;
    std::vector<std::string> lines = test::SplitCrLf(test::ReadBytes(file), &rest);
    EXPECT_EQ(rest, "") << unit;
    int signatures = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].starts_with("  [JavaSignature(")) continue;
      ++signatures;
      EXPECT_TRUE(std::regex_match(lines[i], signature)) << unit << ": " << lines[i];
      EXPECT_TRUE(i + 1 < lines.size() && std::regex_match(lines[i + 1], instance)) << unit;
      if (!attributes) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i--));
    }
    EXPECT_EQ(signatures, 1) << unit;
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    test::WriteBytes(file, text);
  }

  std::string program = "program check;\n\nuses\n";
  for (std::size_t i = 0; i < units.size(); ++i)
    program += "  " + units[i] + (i + 1 < units.size() ? ",\n" : ";\n");
  program += "\nbegin\nend.\n";
  test::WriteBytes(scratch / "check.pas", program);
  const int status = RunCommand(compile + Quoted((scratch / "check.pas").string()), log);
  EXPECT_EQ(status, 0) << log;
  std::cout << "[ NOTE     ] " << units.size() << " units compiled with " << fpc << "\n";
}

}  // namespace
}  // namespace quillon
