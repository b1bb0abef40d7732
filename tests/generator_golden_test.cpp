// The units of real inputs, as the quillon binary writes them, compared byte
// for byte with committed golden files: one javac class in class-file mode,
// the README's example class from its archive, one unit of a few fixture
// classes (--unit) and the units of archives that depend on each other
// (--each). Only the time stamp, and the random GUIDs of per-class units, may
// differ, and only within their own form. The golden files are Windows-1252
// with CR LF line ends, kept so by .gitattributes; how to make them again
// after an intended change of the units is said in tests/fixtures/README.md.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "generator_support.h"
#include "process_runner.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::MaskTimeStampAndGuids;

const fs::path kGolden = fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/golden";

TEST(UnitGolden, RealInputsGiveTheirUnitsByteForByte) {
  const struct {
    const char* input;  // relative to the source folder, as typed by a user
    const char* unit;   // where the run leaves the unit, relative to its working folder
  } rows[] = {
      // Class-file mode writes to the working folder.
      {"tests/fixtures/classes/fixtures/constants/Constants.class", "fixtures.constants.Constants.pas"},
      {"examples/example.jar", "units/com.example.widgets.Widget.pas"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const std::string golden = test::ReadFile(kGolden / fs::path(row.unit).filename());
    ASSERT_NE(MaskTimeStampAndGuids(golden), golden) << "the golden file has no time stamp or GUID to match";

    const test::TempFolder work("golden-unit");
    fs::create_directories((work.path() / row.input).parent_path());
    fs::copy_file(fs::path(QUILLON_SOURCE_DIR) / row.input, work.path() / row.input);
    std::vector<std::string> args = {row.input};
    if (std::string_view(row.input).ends_with(".jar")) args.push_back("units");
    const auto r = test::RunProcess(QUILLON_BINARY, args, work.string());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");

    const std::string unit = test::ReadFile(work / row.unit);
    EXPECT_TRUE(MaskTimeStampAndGuids(unit) == MaskTimeStampAndGuids(golden))
        << row.unit << " differs from its golden file:\n"
        << unit;
  }
}

// The README shows the example class's unit; it is the golden unit, but for
// its time stamp and GUIDs.
TEST(UnitGolden, ReadmeShowsTheGoldenExampleUnit) {
  const std::string readme = test::ReadFile(fs::path(QUILLON_SOURCE_DIR) / "README.md");
  const std::string golden = test::ReadFile(kGolden / "com.example.widgets.Widget.pas");
  const std::size_t unit_line = readme.find("\nunit com.example.widgets.Widget;\n");
  ASSERT_NE(unit_line, std::string::npos) << "README.md shows no unit of com.example.widgets.Widget";
  const std::size_t open = readme.rfind("```pascal\n", unit_line);
  const std::size_t close = readme.find("\n```", unit_line);
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // The README's lines end with LF alone.
  std::string shown;
  for (char c : readme.substr(open + 10, close + 1 - (open + 10))) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  EXPECT_EQ(MaskTimeStampAndGuids(shown), MaskTimeStampAndGuids(golden));
}

// Checks what a run wrote against the golden file `name`, both masked. With
// QUILLON_UPDATE_GOLDEN=1 in the environment a golden file that differs, or
// is missing, is written from the run instead (one that differs only where
// masked is left alone): review the diff before committing it.
void ExpectGolden(const std::string& name, const std::string& written,
                  std::string (*mask)(const std::string&)) {
  const fs::path path = kGolden / name;
  if (const char* update = std::getenv("QUILLON_UPDATE_GOLDEN"); update && std::string(update) == "1")
    if (!fs::exists(path) || mask(test::ReadFile(path)) != mask(written)) test::WriteFile(path, written);
  const std::string golden = test::ReadFile(path);
  EXPECT_TRUE(mask(written) == mask(golden)) << name << " differs from its golden file:\n" << written;
}

std::string LibraryUnitMask(const std::string& unit) { return test::MaskTimeStamp(unit); }

// One unit of six fixture classes: two named Shape (the unit renames both),
// a nested class, a class whose constants make the constant section, a class
// from outside the input that one of them names (declared without members),
// and a class whose parent is in the unit.
TEST(UnitGolden, OneUnitOfFixtureClasses) {
  const test::TempFolder work("golden-one-unit");
  std::vector<test::Entry> entries = test::FixtureEntries(
      "classes", {"fixtures/interfaces/Shape", "fixtures/sealed/Shape", "fixtures/nested/Outer",
                  "fixtures/nested/Outer$StaticNested"});
  for (test::Entry& entry : test::FixtureEntries("cycle", {"fixtures/cycle/Parent", "fixtures/cycle/Child"}))
    entries.push_back(std::move(entry));
  test::MakeZip(work / "fixtures.jar", entries);

  const auto r = test::RunProcess(QUILLON_BINARY, {"-q", "--unit", "Fixtures", "fixtures.jar", "out"}, work.string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(work.Entries(work.path() / "out"), std::vector<std::string>{"Fixtures.pas"});
  ExpectGolden("Fixtures.pas", test::ReadFile(work / "out/Fixtures.pas"), LibraryUnitMask);

  // What the classes were chosen to show stays in the golden file.
  const std::string golden = test::ReadFile(kGolden / "Fixtures.pas");
  for (const char* shown : {
           "  Jinterfaces_Shape = interface(JComparable)\r\n",  // one simple name, two classes
           "  Jsealed_Shape = interface(JObject)\r\n",
           "  [JavaSignature('fixtures/nested/Outer$StaticNested')]\r\n  JOuter_StaticNested = interface(JObject)\r\n",
           "//   fixtures/nested/Outer$Callback\r\n",  // from outside, without members
           "  JChild = interface(JParent)\r\n",      // a parent from inside the unit
           "\r\nconst\r\n  TJinterfaces_ShapeSIDES_UNKNOWN = -1;\r\n",
       })
    EXPECT_NE(golden.find(shown), std::string::npos) << shown;
}

// Each-archive mode over five archives of fixture classes, given out of
// order: a chain (deeper.jar names inner.jar's class, which names
// outer.jar's) and a cycle (parent.jar and child.jar name each other's
// class), which share one unit. The units, and standard error with the
// dependency order, are golden; of the summary line only the seconds may
// differ.
TEST(UnitGolden, EachArchiveModeOfAChainAndACycle) {
  const test::TempFolder work("golden-each");
  const struct {
    const char* jar;
    const char* folder;
    std::vector<std::string> classes;
  } jars[] = {
      {"outer.jar", "classes", {"fixtures/nested/Outer", "fixtures/nested/Outer$Callback"}},
      {"inner.jar", "classes", {"fixtures/nested/Outer$Inner"}},
      {"deeper.jar", "classes", {"fixtures/nested/Outer$Inner$Deeper"}},
      {"parent.jar", "cycle", {"fixtures/cycle/Parent"}},
      {"child.jar", "cycle", {"fixtures/cycle/Child"}},
  };
  for (const auto& jar : jars) test::MakeZip(work / jar.jar, test::FixtureEntries(jar.folder, jar.classes));

  const auto r = test::RunProcess(
      QUILLON_BINARY, {"-q", "-v", "--each", "deeper.jar", "parent.jar", "inner.jar", "child.jar", "outer.jar", "out"},
      work.string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  ExpectGolden("each.stderr", r.err, [](const std::string& err) {
    static const std::regex seconds(R"((entries skipped, )\d+\.\d+ s\n)");
    return std::regex_replace(err, seconds, "$1<seconds> s\n");
  });
  const std::vector<std::string> units = {"Lib.deeper.pas", "Lib.inner.pas", "Lib.outer.pas", "Lib.parent_group.pas"};
  ASSERT_EQ(work.Entries(work.path() / "out"), units);
  for (const std::string& unit : units) ExpectGolden(unit, test::ReadFile(work / ("out/" + unit)), LibraryUnitMask);
}

}  // namespace
}  // namespace quillon
