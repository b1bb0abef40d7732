// Each-archive mode: unit names from file names, and archives that depend
// on each other sharing one unit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "class_builder.h"
#include "frontend/each_mode.h"
#include "process_runner.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

TEST(EachModeTest, UnitNamesFromFileNames) {
  const struct {
    const char* path;
    const char* prefix;
    const char* unit;
  } rows[] = {
      {"libs/okhttp-4.12.0.jar", "Lib.", "Lib.okhttp"},  // a version in the name changes nothing
      {"okhttp.jar", "Lib.", "Lib.okhttp"},
      {"guava-31.1-jre.jar", "Lib.", "Lib.guava"},
      {"commons-lang3-3.12.0.jar", "Lib.", "Lib.commons_lang3"},
      {"maven-core-3.x.jar", "App.", "App.maven_core"},
      {"jsr305-0.1~+svn49.jar", "", "jsr305"},
      {"my.lib.aar", "Lib.", "Lib.my_lib"},
      {"java.base.jmod", "Jdk.", "Jdk.java_base"},
      {"3d-engine.jar", "", "_3d_engine"},
  };
  for (const auto& row : rows) EXPECT_EQ(ToUtf8(EachUnitName(Ascii(row.path), Ascii(row.prefix))), row.unit) << row.path;
}

// Two archives whose classes name each other make one unit, which lists
// them; an archive that depends on it comes after and uses it.
TEST(EachModeTest, ArchivesInACycleShareOneUnit) {
  test::TempFolder tmp("each");
  test::ClassBuilder a("alpha/A");
  a.Method(0x0001, "b", "()Lbeta/B;");
  test::ClassBuilder b("beta/B");
  b.Method(0x0001, "a", "()Lalpha/A;");
  test::ClassBuilder c("gamma/C");
  c.Method(0x0001, "a", "()Lalpha/A;");
  fs::create_directories(tmp.path() / "libs");
  test::MakeZip(tmp / "libs/alpha-1.0.jar", {test::ClassEntry(a)});
  test::MakeZip(tmp / "libs/beta.jar", {test::ClassEntry(b)});
  test::MakeZip(tmp / "gamma.jar", {test::ClassEntry(c)});
  const test::ProcessResult run =
      test::RunProcess(QUILLON_BINARY, {"-q", "-v", "--each", "gamma.jar", "libs", "out"}, tmp.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("quillon: units in dependency order: Lib.alpha_group, Lib.gamma\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(tmp.Entries(tmp.path() / "out"), (std::vector<std::string>{"Lib.alpha_group.pas", "Lib.gamma.pas"}));
  const std::string group = test::ReadFile(tmp / "out/Lib.alpha_group.pas");
  EXPECT_NE(group.find("// One unit for archives that depend on each other:\r\n//   libs/alpha-1.0.jar\r\n"
                       "//   libs/beta.jar\r\n"),
            std::string::npos)
      << group;
  EXPECT_NE(group.find("  JA = interface(JObject)"), std::string::npos);
  EXPECT_NE(group.find("  JB = interface(JObject)"), std::string::npos);
  const std::string gamma = test::ReadFile(tmp / "out/Lib.gamma.pas");
  EXPECT_NE(gamma.find("  Lib.alpha_group;\r\n"), std::string::npos) << gamma;
  EXPECT_EQ(gamma.find("JA = interface"), std::string::npos) << gamma;
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// A set with archives that cannot be read: each is reported on its own line
// and left out, the others are converted, and the run ends with status 2.
// Folders named like archives are passed over.
TEST(EachModeTest, ArchivesThatCannotBeReadAreReportedAndTheOthersConverted) {
  test::TempFolder tmp("each-bad");
  test::ClassBuilder a("alpha/A");
  test::ClassBuilder b("beta/B");
  b.Method(0x0001, "a", "()Lalpha/A;");
  fs::create_directories(tmp.path() / "libs/units.jar");  // a folder
  test::MakeZip(tmp / "libs/alpha.jar", {test::ClassEntry(a)});
  test::MakeZip(tmp / "libs/beta.jar", {test::ClassEntry(b)});
  test::WriteFile(tmp / "libs/broken.jar", "not a zip archive");
  test::WriteFile(tmp / "libs/odd\"name.jar", "x");
  fs::create_symlink("loop.jar", tmp.path() / "libs/loop.jar");
  const test::ProcessResult run =
      test::RunProcess(QUILLON_BINARY, {"-q", "-v", "--each", "libs", "out"}, tmp.string());
  EXPECT_EQ(run.status, 2) << run.err;
  for (const std::string& line : std::vector<std::string>
       {std::string("quillon: skipped libs/broken.jar: EAbZipInvalid: Invalid file - not a PKZip file\n"),
        "quillon: skipped libs/loop.jar: EFOpenError: Datei " + tmp / "libs/loop.jar" +
            " kann nicht geöffnet werden. Too many levels of symbolic links\n",
        std::string("quillon: skipped libs/odd\"name.jar: EArgumentException: Ungültige Zeichen im Dateinamen\n"),
        std::string("quillon: units in dependency order: Lib.alpha, Lib.beta\n")})
    EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
  EXPECT_NE(run.err.find(", 3 archives skipped, "), std::string::npos) << run.err;
  EXPECT_EQ(tmp.Entries(tmp.path() / "out"), (std::vector<std::string>{"Lib.alpha.pas", "Lib.beta.pas"}));
}

// Archives in a cycle take their first one's name with "_group" added: when
// another archive of the set has that name, nothing is written.
TEST(EachModeTest, AGroupNameTakenByAnotherArchiveIsRefusedBeforeAnyUnit) {
  test::TempFolder tmp("each-group");
  test::ClassBuilder a("alpha/A");
  a.Method(0x0001, "b", "()Lbeta/B;");
  test::ClassBuilder b("beta/B");
  b.Method(0x0001, "a", "()Lalpha/A;");
  test::ClassBuilder g("gamma/G");
  test::MakeZip(tmp / "a.jar", {test::ClassEntry(a)});
  test::MakeZip(tmp / "b.jar", {test::ClassEntry(b)});
  test::MakeZip(tmp / "a_group.jar", {test::ClassEntry(g)});
  const test::ProcessResult run =
      test::RunProcess(QUILLON_BINARY, {"-q", "--each", "a.jar", "b.jar", "a_group.jar", "out"}, tmp.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("share the unit Lib.a_group, which is the name of another unit of the set (Lib.a_group)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(tmp.path() / "out")) << "the folder made for the run goes again";
}

}  // namespace
}  // namespace quillon
