// One-unit mode through the program itself: the listing and the reports are
// those of archive mode, the only file written is NAME.pas, threads change
// nothing, and --uses makes one library use another's unit.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "class_builder.h"
#include "class_fixtures.h"
#include "process_runner.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::Entry;
using test::TempFolder;

test::ProcessResult Quillon(const TempFolder& folder, const std::vector<std::string>& args) {
  return test::RunProcess(QUILLON_BINARY, args, folder.string());
}

TEST(UnitModeTest, ListsAsArchiveModeAndWritesOneUnit) {
  TempFolder tmp("unitmode");
  std::vector<Entry> entries = test::FixtureEntries();
  entries.push_back({.name = "p/Junk.class", .data = "hello"});
  test::MakeZip(tmp / "lib.jar", entries);

  const test::ProcessResult per_class = Quillon(tmp, {"-j", "1", "lib.jar", "units"});
  const test::ProcessResult one = Quillon(tmp, {"-j", "1", "--unit", "Lib", "lib.jar", "one"});
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.status, per_class.status);
  EXPECT_TRUE(one.out == per_class.out) << "listings differ";
  EXPECT_EQ(one.err, per_class.err);
  EXPECT_EQ(tmp.Entries(tmp.path() / "one"), std::vector<std::string>{"Lib.pas"});

  // On several threads, and run again: the same unit but for its time stamp
  // (its GUIDs come from the class names).
  const test::ProcessResult threads = Quillon(tmp, {"-j", "3", "--unit", "Lib", "lib.jar", "again"});
  EXPECT_TRUE(threads.out == one.out);
  EXPECT_EQ(threads.err, one.err);
  static const std::regex stamp(R"(\d{8} - \d{6})");
  const std::string first = std::regex_replace(test::ReadFile(tmp / "one/Lib.pas"), stamp, "");
  const std::string second = std::regex_replace(test::ReadFile(tmp / "again/Lib.pas"), stamp, "");
  EXPECT_TRUE(first == second) << "units differ";
  EXPECT_NE(first.find("unit Lib;\r\n"), std::string::npos);
}

// A library whose classes use another's: with --uses the second unit names
// the first in its uses clause and declares none of its classes again.
TEST(UnitModeTest, UsesAnotherLibrarysUnit) {
  TempFolder tmp("unituses");
  test::ClassBuilder function("base/Function");
  function.Method(0x0401, "apply", "(Ljava/lang/Object;)Ljava/lang/Object;");
  test::MakeZip(tmp / "base.jar", {test::ClassEntry(function)});
  test::ClassBuilder app("app/App");
  app.Method(0x0001, "compose", "(Lbase/Function;)Lbase/Function;");
  test::MakeZip(tmp / "app.jar", {test::ClassEntry(app)});

  ASSERT_EQ(Quillon(tmp, {"-q", "--unit", "Base", "base.jar", "out"}).status, 0);
  const test::ProcessResult run = Quillon(tmp, {"-q", "--unit", "App", "--uses", "Base=base.jar", "app.jar", "out"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string app_unit = test::ReadFile(tmp / "out/App.pas");
  EXPECT_NE(app_unit.find("\r\n  Base"), std::string::npos) << app_unit;
  EXPECT_EQ(app_unit.find("JFunction = interface"), std::string::npos) << app_unit;
  EXPECT_NE(app_unit.find("JFunction"), std::string::npos) << app_unit;
  EXPECT_NE(test::ReadFile(tmp / "out/Base.pas").find("JFunction = interface"), std::string::npos);

  // Without --uses, the class it lacks gets a minimal declaration instead.
  ASSERT_EQ(Quillon(tmp, {"-q", "--unit", "Alone", "app.jar", "out"}).status, 0);
  EXPECT_NE(test::ReadFile(tmp / "out/Alone.pas").find("JFunction = interface"), std::string::npos);
}

// A class whose own unit would pass its cap is refused in per-class mode;
// in one unit the other classes may refer to it, so it is declared without
// members, standard error says so and the run ends with 2. The rest of the
// unit is whole, and the unit is written.
TEST(UnitModeTest, AClassPastItsCapIsDeclaredWithoutMembers) {
  TempFolder tmp("unitcap");
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "La/B;";
  test::ClassBuilder huge("h/Huge");
  for (int i = 0; i < 500; ++i) huge.Method(0x0001, "m" + std::to_string(i), "(" + many + ")V");
  test::ClassBuilder user("h/User");
  user.Method(0x0001, "take", "(Lh/Huge;)V");
  test::MakeZip(tmp / "lib.jar", {test::ClassEntry(huge), test::ClassEntry(user)});

  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const test::ProcessResult run = Quillon(tmp, {"-q", "-j", jobs, "--unit", "Lib", "lib.jar", "out"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillon: out/Lib.pas: class h/Huge of h/Huge.class is declared without members: "
                       "EOutOfMemory: Zu wenig Arbeitsspeicher\n");
    const std::string unit = test::ReadFile(tmp / "out/Lib.pas");
    EXPECT_NE(unit.find("  JHuge = interface(JObject)\r\n"), std::string::npos) << unit.substr(0, 2000);
    EXPECT_EQ(unit.find("procedure m0"), std::string::npos);
    EXPECT_NE(unit.find("procedure take(JHugeparam0 : JHuge) ; cdecl;"), std::string::npos) << unit;
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// A used unit's names are read from the unit as written: a class its archive
// holds but the unit left out (--exclude) is not the unit's, so the user
// declares it itself. Two used archives that hold one class: the unit whose
// name comes first provides it, whatever the order of the options, and
// standard error says so.
TEST(UnitModeTest, UsedUnitsAsWrittenAndInAnyOrder) {
  TempFolder tmp("unituses2");
  test::ClassBuilder node("base/Node");
  node.Method(0x0001, "next", "()Lbase/Node;");
  test::ClassBuilder hidden("base/Hidden");
  hidden.Method(0x0001, "size", "()I");
  test::ClassBuilder shared("common/Shared");
  shared.Method(0x0001, "id", "()I");
  test::MakeZip(tmp / "base.jar", {test::ClassEntry(node), test::ClassEntry(hidden), test::ClassEntry(shared)});
  test::MakeZip(tmp / "extra.jar", {test::ClassEntry(shared)});
  test::ClassBuilder app("app/App");
  app.Method(0x0001, "walk", "(Lbase/Node;Lbase/Hidden;)Lcommon/Shared;");
  test::MakeZip(tmp / "app.jar", {test::ClassEntry(app)});

  ASSERT_EQ(Quillon(tmp, {"-q", "--unit", "Base", "--exclude", "base.Hidden", "base.jar", "out"}).status, 0);
  ASSERT_EQ(Quillon(tmp, {"-q", "--unit", "Extra", "extra.jar", "out"}).status, 0);
  const std::string told =
      "quillon: common/Shared is in Base and Extra; the unit uses Base's\n";
  const test::ProcessResult one =
      Quillon(tmp, {"-q", "--unit", "App", "--uses", "Base=base.jar", "--uses", "Extra=extra.jar", "app.jar", "one"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.err, told);
  // "one" holds no Base.pas: copy the written units there for the second run.
  fs::create_directories(tmp.path() / "two");
  for (const char* unit : {"Base.pas", "Extra.pas"}) fs::copy_file(tmp.path() / "out" / unit, tmp.path() / "two" / unit);
  fs::copy_file(tmp.path() / "out/Base.pas", tmp.path() / "one/Base.pas");
  fs::copy_file(tmp.path() / "out/Extra.pas", tmp.path() / "one/Extra.pas");
  const test::ProcessResult first = Quillon(
      tmp, {"-q", "--unit", "App", "--uses", "Base=base.jar", "--uses", "Extra=extra.jar", "app.jar", "one"});
  const test::ProcessResult second = Quillon(
      tmp, {"-q", "--unit", "App", "--uses", "Extra=extra.jar", "--uses", "Base=base.jar", "app.jar", "two"});
  EXPECT_EQ(first.err, told);
  EXPECT_EQ(second.err, told);
  static const std::regex stamp(R"(\d{8} - \d{6})");
  const std::string app_one = std::regex_replace(test::ReadFile(tmp / "one/App.pas"), stamp, "");
  const std::string app_two = std::regex_replace(test::ReadFile(tmp / "two/App.pas"), stamp, "");
  EXPECT_TRUE(app_one == app_two) << app_one << "\n----\n" << app_two;
  // Base's unit left Hidden out: App declares it; Node comes from Base.
  EXPECT_NE(app_one.find("  [JavaSignature('base/Hidden')]\r\n  JHidden = interface(JObject)"), std::string::npos)
      << app_one;
  EXPECT_EQ(app_one.find("JNode = interface"), std::string::npos) << app_one;
  EXPECT_NE(app_one.find("function walk(JNodeparam0 : JNode; JHiddenparam1 : JHidden) : JShared;"),
            std::string::npos)
      << app_one;
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// A library's new version adds com.acme.ui.widgets.Theme beside
// com.acme.ui.Theme. By the naming rule both then take a package prefix,
// which would rename the JTheme an app's code calls; with --keep-names each
// class keeps the name the unit of the earlier run gave it, and only the new
// class is named around it. In --unit and in --each mode.
TEST(UnitModeTest, KeepNamesKeepsAnAppCompilingAcrossAnUpgrade) {
  TempFolder tmp("keep-names");
  test::ClassBuilder theme("com/acme/ui/Theme");
  test::ClassBuilder widget_theme("com/acme/ui/widgets/Theme");
  test::ClassBuilder holder("com/acme/ui/Holder");
  holder.Method(0x0001, "theme", "()Lcom/acme/ui/Theme;");
  const auto declares = [](const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
  };
  for (const bool each : {false, true}) {
    SCOPED_TRACE(each ? "--each" : "--unit");
    const fs::path folder = tmp.path() / (each ? "each" : "unit");
    fs::create_directories(folder / "v1");
    fs::create_directories(folder / "v2");
    test::MakeZip((folder / "v1/acme.jar").string(), {test::ClassEntry(theme), test::ClassEntry(holder)});
    test::MakeZip((folder / "v2/acme.jar").string(),
                  {test::ClassEntry(theme), test::ClassEntry(widget_theme), test::ClassEntry(holder)});
    const auto convert = [&](const char* version, bool keep) {
      std::vector<std::string> args = {"-q"};
      if (keep) args.push_back("--keep-names");
      if (each) args.insert(args.end(), {"--each", std::string(version) + "/acme.jar", "units"});
      else args.insert(args.end(), {"--unit", "Lib.acme", std::string(version) + "/acme.jar", "units"});
      const test::ProcessResult run = test::RunProcess(QUILLON_BINARY, args, folder.string());
      EXPECT_EQ(run.status, 0) << run.err;
      return test::ReadFile(folder / "units/Lib.acme.pas");
    };
    EXPECT_TRUE(declares(convert("v1", true), "  JTheme = interface(JObject)"));
    // Without the option the upgrade renames the class.
    fs::copy_file(folder / "units/Lib.acme.pas", folder / "v1.pas");
    const std::string renamed = convert("v2", false);
    EXPECT_TRUE(declares(renamed, "  Jui_Theme = interface(JObject)")) << renamed;
    // With it, from the units of v1, the old class keeps its name.
    fs::copy_file(folder / "v1.pas", folder / "units/Lib.acme.pas", fs::copy_options::overwrite_existing);
    const std::string kept = convert("v2", true);
    EXPECT_TRUE(declares(kept, "  JTheme = interface(JObject)")) << kept;
    EXPECT_TRUE(declares(kept, "  Jwidgets_Theme = interface(JObject)")) << kept;
    EXPECT_TRUE(declares(kept, "    function theme : JTheme; cdecl;")) << kept;
    // And a run again keeps what it kept.
    EXPECT_EQ(test::ReadFile(folder / "units/Lib.acme.pas").size(), convert("v2", true).size());
  }
}

// The used unit's file is read only when it is a regular file of a size a
// unit can have, and used only when it is a unit as Quillon writes it, named
// as the option names it and made from that archive. Otherwise standard
// error says why in one line, and the names come from the archive: the unit
// is then exactly the one written when there is no such file, every member
// in it, and no class of the used archive declared again.
TEST(UnitModeTest, DamagedUsedUnitFiles) {
  TempFolder tmp("unitdamaged");
  test::ClassBuilder function("base/Function", "java/lang/Object", 0x0601);
  function.Method(0x0401, "apply", "(Ljava/lang/Object;)Ljava/lang/Object;");
  test::ClassBuilder node("base/Node");
  node.Method(0x0001, "next", "()Lbase/Node;");
  test::MakeZip(tmp / "base.jar", {test::ClassEntry(function), test::ClassEntry(node)});
  test::ClassBuilder other("other/Thing");
  test::MakeZip(tmp / "other.jar", {test::ClassEntry(other)});
  test::ClassBuilder app("app/App", "base/Node");
  app.Method(0x0001, "compose", "(Lbase/Function;)Lbase/Function;");
  app.Method(0x0001, "walk", "(Lbase/Node;)V");
  test::MakeZip(tmp / "app.jar", {test::ClassEntry(app)});

  ASSERT_EQ(Quillon(tmp, {"-q", "--unit", "Base", "base.jar", "made"}).status, 0);
  ASSERT_EQ(Quillon(tmp, {"-q", "--unit", "Base", "other.jar", "other"}).status, 0);
  const std::string good = test::ReadFile(tmp / "made/Base.pas");
  const std::string of_other = test::ReadFile(tmp / "other/Base.pas");
  static const std::regex stamp(R"(\d{8} - \d{6})");
  const auto app_unit = [&](const std::string& folder) {
    return std::regex_replace(test::ReadFile(tmp / (folder + "/App.pas")), stamp, "");
  };
  const std::vector<std::string> args = {"-q", "--unit", "App", "--uses", "Base=base.jar", "app.jar"};
  const auto run = [&](const std::string& folder) {
    std::vector<std::string> all = args;
    all.push_back(folder);
    return test::RunProcess(QUILLON_BINARY, all, tmp.string(), {"/usr/bin/timeout", "60"});
  };
  // Without the file: the names come from the archive.
  const test::ProcessResult absent = run("absent");
  ASSERT_EQ(absent.status, 0) << absent.err;
  ASSERT_EQ(absent.err, "");
  const std::string expected = app_unit("absent");
  for (const char* line : {"  JApp = interface(JNode)\r\n", "    function compose(JFunctionparam0 : Base.JFunction)"})
    EXPECT_NE(expected.find(line), std::string::npos);
  EXPECT_EQ(expected.find("JNode = interface;"), std::string::npos) << expected;
  EXPECT_EQ(expected.find("left out"), std::string::npos) << expected;

  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  std::string wide;
  for (char c : good) wide += std::string{c, '\0'};
  const std::string taken = "; the names of Base are taken from base.jar\n";
  const std::string not_as_written = "quillon: --uses Base=base.jar: %/Base.pas is not a unit as Quillon writes it (";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes Base.pas
    std::string err;                            // % stands for the output folder
  } cases[] = {
      {"as written", [&](const fs::path& p) { test::WriteFile(p, good); }, ""},
      {"with LF line ends", [&](const fs::path& p) { test::WriteFile(p, std::regex_replace(good, std::regex("\r\n"), "\n")); },
       ""},
      {"empty", [&](const fs::path& p) { test::WriteFile(p, ""); }, not_as_written + "the file is empty)" + taken},
      {"garbage", [&](const fs::path& p) { test::WriteFile(p, "PK\x03\x04 not a unit"); },
       not_as_written + "line 1 is not the first line of a unit's banner)" + taken},
      {"cut in the banner", [&](const fs::path& p) { test::WriteFile(p, good.substr(0, 30)); },
       not_as_written + "it ends at line 2, before the closing \"end.\")" + taken},
      {"cut in a class", [&](const fs::path& p) { test::WriteFile(p, good.substr(0, good.find("JNode = interface("))); },
       not_as_written + "line 36 is not the interface heading the JavaSignature line of base/Node is followed by)" +
           taken},
      {"cut before end.", [&](const fs::path& p) { test::WriteFile(p, good.substr(0, good.size() - 6)); },
       not_as_written + "it ends at line 45, before the closing \"end.\")" + taken},
      {"UTF-16", [&](const fs::path& p) { test::WriteFile(p, "\xff\xfe" + wide); },
       not_as_written + "line 1 is not the first line of a unit's banner)" + taken},
      {"a heading that is no identifier",
       [&](const fs::path& p) { test::WriteFile(p, replaced(good, "  JFunction = interface(", "  JFunc-tion = interface(")); },
       not_as_written + "line 23 declares JFunc-tion, which is no name the unit writer gives a class)" + taken},
      {"a broken JavaSignature",
       [&](const fs::path& p) { test::WriteFile(p, replaced(good, "[JavaSignature('base/Node')]", "[JavaSignature('base/Node)]")); },
       not_as_written + "line 35 is a JavaSignature line the unit writer does not write)" + taken},
      {"one name for two classes",
       [&](const fs::path& p) { test::WriteFile(p, replaced(good, "  JNode = interface(JObject)", "  JFUNCTION = interface(JObject)")); },
       not_as_written + "line 36 declares JFUNCTION a second time, letter case aside)" + taken},
      {"another unit's name", [&](const fs::path& p) { test::WriteFile(p, replaced(good, "unit Base;", "unit Basis;")); },
       not_as_written + "line 4 names the unit Basis, not Base)" + taken},
      {"made from another archive", [&](const fs::path& p) { test::WriteFile(p, of_other); },
       "quillon: --uses Base=base.jar: %/Base.pas is not a unit made from base.jar (it declares other/Thing, which that "
       "archive does not hold)" + taken},
      {"a FIFO", [&](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "quillon: --uses Base=base.jar: %/Base.pas is not a regular file" + taken},
      {"a folder", [&](const fs::path& p) { fs::create_directory(p); },
       "quillon: --uses Base=base.jar: %/Base.pas is not a regular file" + taken},
      {"too large",
       [&](const fs::path& p) {
         test::WriteFile(p, good);
         fs::resize_file(p, (std::uintmax_t{256} << 20) + 1);
       },
       "quillon: --uses Base=base.jar: %/Base.pas is larger than any unit Quillon writes (more than 268435456 "
       "bytes)" + taken},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "case" + std::to_string(++n);
    fs::create_directory(tmp.path() / folder);
    c.make(tmp.path() / folder / "Base.pas");
    const test::ProcessResult result = run(folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, std::regex_replace(c.err, std::regex("%"), folder));
    EXPECT_TRUE(app_unit(folder) == expected) << app_unit(folder);
  }
}

// A used unit renamed in its file, but as the writer would name it: used as
// it stands, the file being the unit the compiler sees.
TEST(UnitModeTest, UsedUnitAsItsFileNamesItsClasses) {
  TempFolder tmp("unitrenamed");
  test::ClassBuilder node("base/Node");
  test::MakeZip(tmp / "base.jar", {test::ClassEntry(node)});
  test::ClassBuilder app("app/App");
  app.Method(0x0001, "walk", "(Lbase/Node;)V");
  test::MakeZip(tmp / "app.jar", {test::ClassEntry(app)});
  ASSERT_EQ(Quillon(tmp, {"-q", "--unit", "Base", "base.jar", "out"}).status, 0);
  std::string unit = test::ReadFile(tmp / "out/Base.pas");
  unit = std::regex_replace(unit, std::regex(R"(\bJNode\b)"), "JKnot");
  unit = std::regex_replace(unit, std::regex(R"(\bJNodeClass\b)"), "JKnotClass");
  test::WriteFile(tmp / "out/Base.pas", unit);
  const test::ProcessResult run = Quillon(tmp, {"-q", "--unit", "App", "--uses", "Base=base.jar", "app.jar", "out"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(test::ReadFile(tmp / "out/App.pas").find("    procedure walk(JKnotparam0 : JKnot) ; cdecl;"),
            std::string::npos)
      << test::ReadFile(tmp / "out/App.pas");
}

// Two libraries whose classes refer to each other, made one at a time: the
// second run would make two units that use each other, which no compiler
// takes. It is refused, in one line, before anything is written, in either
// order; --each makes them one unit.
TEST(UnitModeTest, UnitsThatWouldUseEachOtherAreRefused) {
  TempFolder tmp("unitcycle");
  test::ClassBuilder node("base/Node");
  node.Method(0x0001, "owner", "()Lapp/App;");
  test::MakeZip(tmp / "base.jar", {test::ClassEntry(node)});
  test::ClassBuilder app("app/App", "base/Node");
  test::MakeZip(tmp / "app.jar", {test::ClassEntry(app)});

  const struct {
    const char *first, *first_jar, *second, *second_jar;
  } orders[] = {{"App", "app.jar", "Base", "base.jar"}, {"Base", "base.jar", "App", "app.jar"}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.first);
    const std::string folder = std::string("out") + order.first;
    const std::string first_uses = std::string(order.second) + "=" + order.second_jar;
    const std::string second_uses = std::string(order.first) + "=" + order.first_jar;
    const test::ProcessResult first =
        Quillon(tmp, {"-q", "--unit", order.first, "--uses", first_uses, order.first_jar, folder});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.err, "");
    const test::ProcessResult second =
        Quillon(tmp, {"--unit", order.second, "--uses", second_uses, order.second_jar, folder});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "quillon: --uses " + second_uses + ": " + folder + "/" + order.first + ".pas uses " +
                              order.second + ", the unit being written, and two units cannot use each other; convert " +
                              order.second_jar + " and " + order.first_jar +
                              " in one run with --each, or as one archive with --unit\n");
    EXPECT_EQ(tmp.Entries(tmp.path() / folder), std::vector<std::string>{std::string(order.first) + ".pas"});
  }
  const test::ProcessResult each = Quillon(tmp, {"-q", "--each", "app.jar", "base.jar", "each"});
  EXPECT_EQ(each.status, 0) << each.err;
}

}  // namespace
}  // namespace quillon
