// The units of real inputs, as the quillon binary writes them, compared byte
// for byte with committed golden files: one javac class in class-file mode and
// the README's example class from its archive. Only the time stamp and the
// GUIDs may differ, and only within their own form. The golden files are
// Windows-1252 with CR LF line ends, kept so by .gitattributes; how to make
// them again after an intended change of the units is said in
// tests/fixtures/README.md.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace quillon
