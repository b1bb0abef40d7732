// The user's copy of the bridge (--bridge FOLDER): its units read for the
// classes their interfaces are tagged with, whatever else a file holds; what
// they declare placing and naming the classes units refer to; and the folder
// read, passed over file by file, or refused whole, before anything else.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "frontend/bridge_folder.h"
#include "frontend/run_plan.h"
#include "generator/naming/bridge_unit_scanner.h"
#include "generator/naming/bridge_units.h"
#include "generator/naming/unit_map.h"
#include "generator/naming/unit_scope.h"
#include "process_runner.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using TState = TBridgeUnitScanner::TState;
using TClasses = std::vector<std::pair<std::u16string, std::u16string>>;

// Scans the text whole and a byte at a time; both must agree.
TBridgeUnitScanner Scan(const std::string& text, std::size_t max_classes = 100, std::size_t max_chars = 10000) {
  // Runs once over the whole text and once a byte at a time, so a byte-order mark, a UTF-8
  // sequence or a token split between Feed calls must scan alike. The byte run stops feeding once
  // Feed returns false but still calls Finish.
  TBridgeUnitScanner whole(max_classes, max_chars);
  whole.Feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  whole.Finish();
  TBridgeUnitScanner bytes(max_classes, max_chars);
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (!bytes.Feed(&byte, 1)) break;
  }
  bytes.Finish();
  EXPECT_EQ(whole.State(), bytes.State()) << text;
  EXPECT_EQ(whole.UnitName(), bytes.UnitName()) << text;
  EXPECT_EQ(whole.Classes(), bytes.Classes()) << text;
  return whole;
}

TEST(BridgeUnitScanner, ReadsTheUnitLineAndTaggedInterfacesOnly) {
  const struct {
    const char* label;
    std::string text;
    TState state;
    std::u16string unit;
    TClasses classes;
  } rows[] = {
      {"tags in comments, strings and the implementation count for nothing",
       "{ [JavaSignature('x/InBrace')] JX = interface }\r\n"
       "unit Androidapi.JNI.Demo;\r\n"
       "interface\r\n"
       "// [JavaSignature('x/InLine')] JY = interface\r\n"
       "(* [JavaSignature('x/InParen')] JZ = interface *)\r\n"
       "const\r\n  S = 'a [JavaSignature(''q/InString'')] JQ = interface';\r\n"
       "type\r\n"
       "  [JavaSignature('a/Outer$Inner')]\r\n  JOuter_Inner = interface(JObject)\r\n"
       "    ['{9E1E0C3F-5B1A-4E44-8D2B-3C0F6A7D1E21}']\r\n  end;\r\n"
       "  [ JavaSignature (\r\n 'a/Spaced' ) ] &JSpaced = interface end;\r\n"
       "  JPlain = interface(JObject) end;\r\n"
       "  [JavaSignature('a/Record')] JRecord = record end;\r\n"
       "  [JavaSignature('a.b.Dotted')] JDotted = interface end;\r\n"
       "  [JavaSignature('a//Twice')] JTwice = interface end;\r\n"
       "  [JavaSignature('a/NoJ')] Xy = interface end;\r\n"
       "  [JavaSignature('a/Alone')] J = interface end;\r\n"
       "implementation\r\n"
       "type\r\n  [JavaSignature('a/After')] JAfter = interface end;\r\nend.\r\n",
       TState::Done,
       u"Androidapi.JNI.Demo",
       {{u"a/Outer$Inner", u"Outer_Inner"}, {u"a/Spaced", u"Spaced"}}},
      {"Windows-1252 text",
       "unit Androidapi.JNI.W; { caf\xE9 }\ntype [JavaSignature('a/Caf\xE9')] JCafe = interface end;", TState::Done,
       u"Androidapi.JNI.W", {{u"a/Caf\u00E9", u"Cafe"}}},
      {"UTF-8 after a byte order mark",
       "\xEF\xBB\xBFunit Androidapi.JNI.U; { caf\xC3\xA9 }\ntype [JavaSignature('a/Caf\xC3\xA9')] JCafe = interface",
       TState::Done, u"Androidapi.JNI.U", {{u"a/Caf\u00E9", u"Cafe"}}},
      {"a directive after the unit's name, a reserved word in it",
       "unit Androidapi.JNI.&Type platform;\ntype [JavaSignature('a/B')] JB = interface", TState::Done,
       u"Androidapi.JNI.Type", {{u"a/B", u"B"}}},
      {"a declaration the file ends in", "unit A;\n[JavaSignature('a/B')] JB =", TState::Done, u"A", {}},
      {"a string a line end cuts", "unit A;\n[JavaSignature('a/B\n')] JB = interface", TState::Done, u"A", {}},
      {"a name longer than a unit can hold",
       "unit A;\n[JavaSignature('a/B')] J" + std::string(300, 'x') + " = interface", TState::Done, u"A", {}},
      {"a program", "program P;\nbegin\nend.\n", TState::NotUnit, u"", {}},
      {"an empty file", "", TState::NotUnit, u"", {}},
      {"a unit line without its end", "unit Androidapi.JNI.", TState::NotUnit, u"Androidapi.JNI.", {}},
      {"part of a byte order mark", "\xEF\xBBunit A;", TState::NotUnit, u"", {}},
      {"a NUL byte", std::string("unit A;\0", 8), TState::NotText, u"A", {}},
      {"a byte Windows-1252 leaves undefined", "unit A; { \x81 }", TState::NotText, u"A", {}},
      {"UTF-16", std::string("u\0n\0i\0t\0", 8), TState::NotText, u"", {}},
      {"broken UTF-8", "\xEF\xBB\xBFunit A; { \xC3( }", TState::NotText, u"A", {}},
      {"UTF-8 cut short", "\xEF\xBB\xBFunit A; { \xE2\x82", TState::NotText, u"A", {}},
  };
  for (const auto& row : rows) {
    // A class's base is its interface name without the leading J, "&" dropped, as Outer_Inner and
    // Spaced show. Records, dotted or doubled-slash signatures, names without J or only J, and
    // anything in comments, strings or the implementation yield nothing.
    const TBridgeUnitScanner scanner = Scan(row.text);
    EXPECT_EQ(scanner.State(), row.state) << row.label;
    // UnitName is not compared for NotUnit rows, though a cut unit line still reports its partial
    // name.
    if (row.state != TState::NotUnit) {
      EXPECT_EQ(scanner.UnitName(), row.unit) << row.label;
    }
    EXPECT_EQ(scanner.Classes(), row.classes) << row.label;
  }
  const TBridgeUnitScanner nul = Scan(std::string("unit A;\0", 8));
  EXPECT_EQ(nul.BadByte(), 0);
  // BadByte is the value of the refused byte and BadOffset its position: "unit A;" is 7 bytes, so
  // the NUL stands at 7.
  EXPECT_EQ(nul.BadOffset(), 7u);
}

TEST(BridgeUnitScanner, KeepsNoMoreThanItsCaps) {
  const std::string text =
      "unit A;\n[JavaSignature('a/One')] JOne = interface end;\n[JavaSignature('a/Two')] JTwo = interface end;\n";
  // The second argument caps classes and the third caps characters, counted as signature plus
  // base: "a/One" and "One" make 8, so two classes need 16, and with 15 the second is refused
  // while Chars stays 8.
  EXPECT_EQ(Scan(text, 2).State(), TState::Done);
  EXPECT_EQ(Scan(text, 1).State(), TState::TooMany);
  EXPECT_EQ(Scan(text, 2, 16).State(), TState::Done);  // "a/One" + "One", "a/Two" + "Two"
  EXPECT_EQ(Scan(text, 2, 15).State(), TState::TooMany);
  EXPECT_EQ(Scan(text, 2, 15).Chars(), 8u);
}

// A copy of the bridge: its java unit declares java.util.Date as JDate and
// java.sql.Date as Jsql_Date; its app unit android.app.Activity; its os unit
// only android.os.Bundle.
std::shared_ptr<TBridgeUnits> Copy() {
  auto units = std::make_shared<TBridgeUnits>();
  // Pairs give the internal name and the base without its J; the JavaTypes unit declares two
  // classes whose base would be Date.
  units->AddUnit(u"Androidapi.JNI.JavaTypes", {{u"java/util/Date", u"Date"},
                                              {u"java/sql/Date", u"sql_Date"},
                                              {u"java/lang/String", u"String"}});
  units->AddUnit(u"Androidapi.JNI.App", {{u"android/app/Activity", u"Activity"}});
  units->AddUnit(u"Androidapi.JNI.os", {{u"android/os/Bundle", u"Bundle"}});
  return units;
}

TEST(BridgeUnits, PlaceEveryClassTheCopyDeclaresAndNoOtherInItsUnits) {
  // Two --map entries over the copy: one for names starting "android." and one for
  // android.app.Fragment.
  const TUnitMap map({{u"android.", u"Androidapi.JNI.App"}, {u"android.app.Fragment", u"Lib.Ui"}}, Copy());
  const struct {
    std::u16string internal;
    std::optional<std::pair<std::u16string, std::u16string>> found;  // unit, base
  } rows[] = {
      {u"java/util/Date", {{u"Androidapi.JNI.JavaTypes", u"Date"}}},
      {u"java/sql/Date", {{u"Androidapi.JNI.JavaTypes", u"sql_Date"}}},
      // The java unit still takes what it does not declare: no other can.
      {u"java/beans/Bean", {{u"Androidapi.JNI.JavaTypes", u""}}},
      {u"java/lang/Object", {{u"AndroidAPI.JNIBridge", u"Object"}}},
      {u"android/app/Activity", {{u"Androidapi.JNI.App", u"Activity"}}},  // --map, and the copy agrees
      {u"android/app/Fragment", {{u"Lib.Ui", u""}}},                       // --map first
      // --map names a unit of the copy, which does not declare the class.
      {u"android/os/Bundle", {{u"Androidapi.JNI.os", u"Bundle"}}},
      {u"android/os/Parcel", std::nullopt},  // the table's guess, but the unit was read
      {u"android/view/View", {{u"Androidapi.JNI.GraphicsContentViewText", u""}}},  // not read: the table
      {u"com/acme/Tool", std::nullopt},
  };
  // An empty Base marks a class placed in a unit that the copy does not show declaring it.
  for (const auto& row : rows) {
    const std::optional<TMappedClass> found = map.Find(row.internal);
    // ASSERT so a missing optional is never dereferenced.
    ASSERT_EQ(found.has_value(), row.found.has_value()) << ToUtf8(row.internal);
    if (!found) continue;
    EXPECT_EQ(std::u16string(found->Unit), row.found->first) << ToUtf8(row.internal);
    EXPECT_EQ(std::u16string(found->Base), row.found->second) << ToUtf8(row.internal);
  }
}

TEST(BridgeUnits, ANameStandsForWhatTheCopySays) {
  using TReach = TUnitScope::TReach;
  const std::shared_ptr<TBridgeUnits> copy = Copy();
  constexpr std::u16string_view kJava = u"Androidapi.JNI.JavaTypes";
  constexpr std::u16string_view kApp = u"Androidapi.JNI.App";
  // Without the copy the table leaves JDate to neither Date.
  EXPECT_EQ(TUnitScope().Reach(kJava, u"java/util/Date", u"Date"), TReach::Unreachable);

  // Declare records which unit provides a class under which base, and Reach then tells whether the
  // base can be written plainly, only qualified, or not at all. A class the copy's unit does not
  // declare, like Bean or com/acme/Activity, is unreachable.
  TUnitScope scope(std::pmr::get_default_resource(), copy.get());
  scope.Declare(kJava, u"java/util/Date", u"Date");
  scope.Declare(kJava, u"java/sql/Date", u"sql_Date");
  scope.Declare(kJava, u"java/beans/Bean", u"Bean");
  scope.Declare(kApp, u"android/app/Activity", u"Activity");
  scope.Declare(kApp, u"com/acme/Activity", u"Activity");  // --map'ped there by mistake
  EXPECT_EQ(scope.Reach(kJava, u"java/util/Date", u"Date"), TReach::Plain);
  EXPECT_EQ(scope.Reach(kJava, u"java/sql/Date", u"sql_Date"), TReach::Plain);
  EXPECT_EQ(scope.Reach(kJava, u"java/beans/Bean", u"Bean"), TReach::Unreachable);
  EXPECT_EQ(scope.Reach(kApp, u"android/app/Activity", u"Activity"), TReach::Plain);
  EXPECT_EQ(scope.Reach(kApp, u"com/acme/Activity", u"Activity"), TReach::Unreachable);

  // A Date of the unit's own comes first: the copy's is written with its unit.
  TUnitScope own(std::pmr::get_default_resource(), copy.get());
  // The unit's own class takes the plain name Date, so the copy's Date can only be written
  // qualified.
  own.DeclareOwn(u"com/acme/Date", u"Date");
  own.Declare(kJava, u"java/util/Date", u"Date");
  EXPECT_EQ(own.Reach(kJava, u"java/util/Date", u"Date"), TReach::Qualified);
  // The app unit declares JActivity only where it is used.
  TUnitScope unused(std::pmr::get_default_resource(), copy.get());
  // A unit outside the copy keeps its Activity plain, since no App unit was declared in this
  // scope.
  unused.Declare(u"com.acme.Activity", u"com/acme/Activity", u"Activity");
  EXPECT_EQ(unused.Reach(u"com.acme.Activity", u"com/acme/Activity", u"Activity"), TReach::Plain);
}

// The committed copy (tests/fixtures/bridge) with every kind of file a
// folder may also hold.
TEST(BridgeFolder, TakesItsUnitsAndPassesOverEverythingElseWithALine) {
  const test::TempFolder tmp("bridge");
  const fs::path folder = tmp.path() / "copy";
  // A directory with a .pas name gets no note, unlike the pipe below.
  fs::create_directories(folder / "Folder.pas");
  for (const auto& entry : fs::directory_iterator(fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/bridge"))
    fs::copy_file(entry.path(), folder / entry.path().filename());
  // Binary bytes under a unit's file name: the first byte, 0x7F, is refused at offset 0.
  test::WriteFile(folder / "Androidapi.JNI.Garbage.pas", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10));
  test::WriteFile(folder / "Notes.pas", "These are notes, not a unit.\n");
  test::WriteFile(folder / "Other.pas", "unit Other;\ninterface\ntype [JavaSignature('a/B')] JB = interface end;\n");
  test::WriteFile(folder / "Androidapi.JNI.Named.pas", "unit Androidapi.JNI.Misnamed;\n");
  test::WriteFile(folder / "androidapi.jni.app.pas",
                  "unit androidapi.jni.app;\ntype [JavaSignature('a/B')] JB = interface end;\n");
  test::WriteFile(folder / "Androidapi.JNI.Untagged.pas", "unit Androidapi.JNI.Untagged;\ntype JB = interface end;\n");
  // Not a .pas file, so it is not read and gives no note.
  test::WriteFile(folder / "readme.txt", std::string("\0\0", 2));
  test::WriteFile(folder / "Androidapi.JNI.Huge.pas", "unit Androidapi.JNI.Huge;\n");
  fs::resize_file(folder / "Androidapi.JNI.Huge.pas", kMaxBridgeFileBytes + 1);  // sparse: costs no disk
  // A FIFO, refused as not a regular file.
  ASSERT_EQ(::mkfifo((folder / "Androidapi.JNI.Pipe.pas").c_str(), 0600), 0);

  std::u16string problem;
  const TBridgeFolder bridge = ReadBridgeFolder(FromUtf8(folder.string()), problem);
  EXPECT_EQ(problem, u"");
  std::vector<std::string> notes;
  for (const std::u16string& note : bridge.Notes) notes.push_back(ToUtf8(note));
  // Notes come in bytewise file-name order, capitals first. Unit names compare without case, so
  // the lowercase file loses to the App unit already read. The untagged unit gives no note.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "quillon: --bridge: passed over Androidapi.JNI.Garbage.pas: not Windows-1252 text (byte 0x7F "
                       "at offset 0)",
                       "quillon: --bridge: passed over Androidapi.JNI.Huge.pas: larger than 64 MiB",
                       "quillon: --bridge: passed over Androidapi.JNI.Named.pas: it holds the unit "
                       "Androidapi.JNI.Misnamed, which no uses clause finds in it",
                       "quillon: --bridge: passed over Androidapi.JNI.Pipe.pas: not a regular file",
                       "quillon: --bridge: passed over Notes.pas: no unit (it does not start with a unit line)",
                       "quillon: --bridge: passed over Other.pas: the unit Other is none of the bridge's "
                       "(AndroidAPI.JNIBridge, Androidapi.*)",
                       "quillon: --bridge: passed over androidapi.jni.app.pas: the unit androidapi.jni.app is in "
                       "Androidapi.JNI.App.pas already",
                   }));
  ASSERT_NE(bridge.Units, nullptr);
  // Only units that tag an interface are kept; the untagged one is left out without a note.
  EXPECT_EQ(bridge.Units->UnitCount(), 2u);
  EXPECT_FALSE(bridge.Units->Holds(u"Androidapi.JNI.Untagged"));
  const TBridgeUnits::TClass* activity = bridge.Units->Find(u"android/app/Activity");
  ASSERT_NE(activity, nullptr);
  EXPECT_EQ(activity->Unit, u"Androidapi.JNI.App");
  const TBridgeUnits::TClass* sql_date = bridge.Units->Find(u"java/sql/Date");
  ASSERT_NE(sql_date, nullptr);
  EXPECT_EQ(sql_date->Base, u"sql_Date");
  EXPECT_EQ(bridge.Units->Find(u"java/util/Optional"), nullptr);  // tagged in the implementation only
  EXPECT_EQ(bridge.Units->Find(u"java/lang/Fake"), nullptr);      // in a comment

  // A folder whose units tag nothing (the stand-ins) changes nothing.
  const TBridgeFolder stand_ins =
      ReadBridgeFolder(FromUtf8(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/pascal"), problem);
  EXPECT_EQ(problem, u"");
  EXPECT_EQ(stand_ins.Units, nullptr);
  ASSERT_EQ(stand_ins.Notes.size(), 1u);
  EXPECT_TRUE(stand_ins.Notes[0].ends_with(
      u": no unit in it tags an interface with [JavaSignature]; classes are placed as without it"));
}

TEST(BridgeFolder, AFolderThatCannotBeListedIsRefusedBeforeTheRun) {
  const test::TempFolder tmp("bridge-plan");
  const std::string dir = tmp.string();
  test::WriteFile(tmp.path() / "file.pas", "unit Androidapi.JNI.X;\n");
  const fs::path copy = fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/bridge";
  // Refusals: a missing path, a file, a path with a control character (echoed escaped), and output
  // inside the bridge folder, caught despite the trailing slash. An empty value is a command-line
  // error, not an option error. Only the last row converts.
  const struct {
    std::vector<std::string> args;
    TRunDecision::TAction action;
    std::string message;
  } rows[] = {
      {{"--bridge", dir + "/missing", "a.jar", dir + "/out"}, TRunDecision::TAction::RefuseOption,
       "quillon: --bridge " + dir + "/missing: No such file or directory"},
      {{"--bridge", dir + "/file.pas", "a.jar", dir + "/out"}, TRunDecision::TAction::RefuseOption,
       "quillon: --bridge " + dir + "/file.pas: Not a directory"},
      {{"--bridge", dir + "/a\x01" "b", "a.jar", dir + "/out"}, TRunDecision::TAction::RefuseOption,
       "quillon: --bridge " + dir + "/a\\x01b: Ungültige Zeichen im Pfad"},
      {{"--bridge", "", "a.jar"}, TRunDecision::TAction::RefuseCommandLine, "quillon: option '--bridge' needs a folder"},
      {{"--bridge", copy.string(), "--unit", "U", "a.jar", copy.string() + "/"}, TRunDecision::TAction::RefuseOption,
       "quillon: --bridge " + copy.string() + ": the units would be written into the bridge's folder"},
      {{"--bridge", copy.string(), "a.jar", dir + "/out"}, TRunDecision::TAction::Convert, ""},
  };
  for (const auto& row : rows) {
    std::vector<std::u16string> args;
    for (const std::string& arg : row.args) args.push_back(FromUtf8(arg));
    const TRunDecision decision = DecideRun(args);
    EXPECT_EQ(decision.Action, row.action) << row.message;
    EXPECT_EQ(ToUtf8(decision.Message), row.message);
    if (decision.Action == TRunDecision::TAction::Convert) {
      ASSERT_NE(decision.Plan.Map.BridgeUnits(), nullptr);
      EXPECT_TRUE(decision.Plan.Map.BridgeUnits()->Holds(u"Androidapi.JNI.App"));
    }
  }
  // DecideRun only decides: no output folder is created, even for the row that converts.
  EXPECT_FALSE(fs::exists(tmp.path() / "out"));
}

// As users run it: the lines of the files passed over come first, and do not
// change the exit status; a folder that cannot be read stops the run with one
// line before the output folder is made.
TEST(BridgeFolder, CommandLine) {
  const test::TempFolder tmp("bridge-cli");
  const std::string dir = tmp.string();
  const fs::path copy = tmp.path() / "copy";
  fs::create_directories(copy);
  fs::copy_file(fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/bridge/Androidapi.JNI.App.pas",
                copy / "Androidapi.JNI.App.pas");
  test::WriteFile(copy / "Notes.pas", "notes\n");
  const std::string widget = std::string(QUILLON_SOURCE_DIR) + "/examples/example.jar";
  // -q does not silence these lines: a missing folder gives one line and status 1, and a note on a
  // passed-over file leaves status 0.
  const test::ProcessResult missing =
      test::RunProcess(QUILLON_BINARY, {"-q", "--bridge", dir + "/missing", widget, dir + "/out"}, dir);
  EXPECT_EQ(missing.err, "quillon: --bridge " + dir + "/missing: No such file or directory\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(fs::exists(tmp.path() / "out"));
  const test::ProcessResult run =
      test::RunProcess(QUILLON_BINARY, {"-q", "--bridge", copy.string(), widget, dir + "/out"}, dir);
  EXPECT_EQ(run.err, "quillon: --bridge: passed over Notes.pas: no unit (it does not start with a unit line)\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists(tmp.path() / "out"));
}

}  // namespace
}  // namespace quillon
