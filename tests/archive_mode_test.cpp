// Archive mode: the mode test, and the real program run on archives in a
// scratch folder (units written, skipped entries reported, exit status).

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "archive_fixtures.h"
#include "class_builder.h"
#include "class_fixtures.h"
#include "frontend/archive_mode.h"
#include "process_runner.h"
#include "support/errors.h"
#include "support/text.h"

namespace quillon {
namespace {

using test::Entry;
using test::TempFolder;
using test::WriteFile;
namespace fs = std::filesystem;

// Checks IsArchiveInput row by row: only a lowercase ".jar" at the very end counts, so ".jar"
// alone and "a.b.jar" are archives while "lib.JAR", "lib.jar.bak" and a path running on past
// ".jar" with either slash are not; the empty argument is simply not an archive.
TEST(ArchiveModeTest, ExtensionMustBeExactlyDotJar) {
  const struct {
    const char16_t* arg;
    bool archive;
  } rows[] = {
      {u"lib.jar", true},          {u"dir/lib.jar", true},     {u"a.b.jar", true},
      {u".jar", true},             {u"lib.JAR", false},        {u"lib.Jar", false},
      {u"lib.jar.bak", false},     {u"x.jar/Foo", false},      {u"x.jar\\Foo", false},
      {u"lib", false},             {u"lib.", false},           {u"lib.class", false},
      {u"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(ToUtf8(row.arg));
    EXPECT_EQ(IsArchiveInput(row.arg), row.archive);
  }
  // Names with a control character, a pipe, quotes or angle brackets throw instead of returning
  // false, even "<a>.class", which has no ".jar" ending, so the character check is not limited to
  // names that end in ".jar".
  for (const char16_t* bad : {u"a\x01.jar", u"a|b.jar", u"\"a.jar\"", u"<a>.class"}) {
    SCOPED_TRACE(ToUtf8(bad));
    try {
      IsArchiveInput(bad);
      // ADD_FAILURE records the missing exception but lets the loop go on to the next bad name.
      ADD_FAILURE() << "no error";
    } catch (const EArgumentException& e) {
      EXPECT_EQ(e.Message(), kMsgInvalidCharsInFileName);
    }
  }
}

// Every file and folder below `root`, as paths relative to it.
std::set<std::string> Tree(const fs::path& root) {
  // The set holds folders as well as files and sorts them, so tests compare whole trees without
  // depending on the order the iterator visits them.
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    paths.insert(fs::relative(entry.path(), root).string());
  return paths;
}

test::ProcessResult Quillon(const TempFolder& folder, const std::vector<std::string>& args) {
  // Runs the built program with the scratch folder as its working folder, so relative arguments
  // such as "lib.jar" and "out" resolve inside it.
  return test::RunProcess(QUILLON_BINARY, args, folder.path().string());
}

// Two good classes around whatever `middle` holds.
void MakeJar(const std::string& path, std::vector<Entry> middle) {
  // Good2 is stored and Good1 deflated, so both methods are read; anything in `middle` sits
  // between them, which shows whether a fault there stops the entries after it.
  std::vector<Entry> entries = {{.name = "p/Good1.class", .data = test::MinimalClass("p/Good1")}};
  entries.insert(entries.end(), middle.begin(), middle.end());
  entries.push_back({.name = "p/Good2.class", .data = test::MinimalClass("p/Good2"), .method = ZIP_CM_STORE});
  test::MakeZip(path, entries);
}

// The output path "out/sub/deeper" does not exist; all three levels are made, the manifest yields
// no unit, and each class becomes a unit named by its dotted path, p/Good1 giving p.Good1.pas.
TEST(ArchiveModeTest, UnitsGoIntoAMissingOutputFolderCreatedWithItsParents) {
  TempFolder tmp;
  MakeJar(tmp / "lib.jar", {{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"}});
  const test::ProcessResult run = Quillon(tmp, {"lib.jar", "out/sub/deeper"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Tree(tmp.path()), (std::set<std::string>{"lib.jar", "out", "out/sub", "out/sub/deeper",
                                                     "out/sub/deeper/p.Good1.pas",
                                                     "out/sub/deeper/p.Good2.pas"}));
  // Both listings, in the archive's order.
  const std::size_t first = run.out.find("p/Good1.class");
  // The listing on standard output names each class entry; comparing the positions found proves
  // Good1 is listed before Good2.
  const std::size_t second = run.out.find("p/Good2.class");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // "!Error" opens the line of a run that failed as a whole, as the tests further down show.
  EXPECT_EQ(run.out.find("!Error"), std::string::npos);
}

TEST(ArchiveModeTest, WithoutASecondArgumentUnitsGoIntoTheWorkingFolder) {
  TempFolder tmp;
  MakeJar(tmp / "lib.jar", {});
  const test::ProcessResult run = Quillon(tmp, {"lib.jar"});
  // Without an output argument the units land in the working folder itself, next to the jar.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Tree(tmp.path()), (std::set<std::string>{"lib.jar", "p.Good1.pas", "p.Good2.pas"}));
}

TEST(ArchiveModeTest, SkippedEntriesAreReportedOnStandardErrorAndExitWithTwo) {
  // Each row is a damage that must skip one or two entries while both good classes are still
  // written and the run ends with status 2.
  struct Row {
    const char* what;
    std::vector<Entry> middle;
    // May be nullptr, which the check on row.damage below treats as no damage.
    std::function<void(std::string&)> damage;  // patches the archive's bytes
    std::string err;
  };
  const std::vector<Row> rows = {
      {"damaged deflate data",
       {{.name = "p/Bad.class", .data = test::MinimalClass("p/Bad") + std::string(2000, 'x')}},
       [](std::string& bytes) {
         const std::size_t at = test::DataOffset(bytes, "p/Bad.class");
         // A first byte of 0xFF sets deflate's block type to 3, a value the format reserves, so
         // inflating fails right away.
         for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = '\xFF';
       },
       "quillon: skipped p/Bad.class: EAbInflateError: Damaged entry - data cannot be decompressed\n"},
      {"not a class file",
       {{.name = "p/Junk.class", .data = "hello, world"}},
       nullptr,
       "quillon: skipped p/Junk.class: Exception: File invalid\n"},
      {"line feed in the name, escaped to keep the report one line",
       {{.name = "p/Line\n.class", .data = test::MinimalClass("p/Line")}},
       nullptr,
       "quillon: skipped p/Line\\x0A.class: EArgumentException: Ungültige Zeichen im Dateinamen\n"},
      {"two bad entries, two lines",
       {{.name = "p/Junk.class", .data = "hello, world"},
        {.name = "p/Huge.class", .data = test::MinimalClass("p/Huge")}},
       [](std::string& bytes) { test::PatchEntry(bytes, "p/Huge.class", test::kUncompressedSize, 0xF0000000u); },
       "quillon: skipped p/Junk.class: Exception: File invalid\n"
       "quillon: skipped p/Huge.class: EAbInflateError: Damaged entry - declared size exceeds 64 MiB\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder tmp;
    MakeJar(tmp / "lib.jar", row.middle);
    if (row.damage) {
      std::string bytes = test::ReadFile(tmp / "lib.jar");
      row.damage(bytes);
      WriteFile(tmp / "lib.jar", bytes);
    }
    const test::ProcessResult run = Quillon(tmp, {"lib.jar", "out"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.out.find("!Error"), std::string::npos);
    // A skipped entry leaves no unit behind: the output folder holds only the two good units.
    EXPECT_EQ(Tree(tmp.path()), (std::set<std::string>{"lib.jar", "out", "out/p.Good1.pas", "out/p.Good2.pas"}));
  }
}

// An archive that cannot be read at all ends with status 1, the same "!Error" line on both streams
// and no output folder; a missing file and a folder named like a jar both give EFOpenError with
// the system's reason at the end.
TEST(ArchiveModeTest, ArchivesThatCannotBeReadEndWithTheErrorLine) {
  TempFolder tmp;
  WriteFile(tmp / "text.jar", "not a zip archive\n");
  fs::create_directory(tmp.path() / "folder.jar");
  const struct {
    const char* file;
    std::string out;
  } rows[] = {
      {"text.jar", "!Error: EAbZipInvalid: Invalid file - not a PKZip file\n"},
      {"missing.jar",
       "!Error: EFOpenError: Datei " + (tmp / "missing.jar") + " kann nicht geöffnet werden. No such file or directory\n"},
      {"folder.jar",
       "!Error: EFOpenError: Datei " + (tmp / "folder.jar") + " kann nicht geöffnet werden. Is a directory\n"},
  };
  // Taken once before the runs, so each row proves that nothing, not even "out", was created.
  const std::set<std::string> before = Tree(tmp.path());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const test::ProcessResult run = Quillon(tmp, {row.file, "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.out);  // the error line shows also when the listing is sent away
    EXPECT_EQ(Tree(tmp.path()), before);
  }
}

// Archives yielding no class end with status 0, empty standard output and one note on standard
// error: a zero-byte file, an empty zip, a zip whose only class-like name has the upper-case
// suffix ".CLASS", and an Android library saved under a .jar name.
TEST(ArchiveModeTest, ArchivesWithoutClassesPrintAndWriteNothing) {
  TempFolder tmp;
  WriteFile(tmp / "empty.jar", "");
  WriteFile(tmp / "nothing.jar", test::EmptyZip());
  test::MakeZip(tmp / "resources.jar", {
      {.name = "META-INF/", .directory = true},
      {.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
      {.name = "Upper.CLASS", .data = test::MinimalClass("Upper")},
  });
  // An Android library renamed: its classes are in a jar inside.
  test::MakeZip(tmp / "library.jar", {
      {.name = "AndroidManifest.xml", .data = "<manifest/>"},
      {.name = "classes.jar", .data = test::EmptyZip()},
  });
  const std::set<std::string> before = Tree(tmp.path());
  for (const char* file : {"empty.jar", "nothing.jar", "resources.jar", "library.jar"}) {
    SCOPED_TRACE(file);
    const test::ProcessResult run = Quillon(tmp, {file, "out"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // Only the archive holding a classes.jar entry gets the hint about Android libraries.
    const std::string hint = file == std::string("library.jar") ? " (it holds classes.jar: is it an Android library?)" : "";
    EXPECT_EQ(run.err, "quillon: no classes in " + std::string(file) + hint + "\n");
    EXPECT_EQ(Tree(tmp.path()), before);
  }
}

// Each row names an output folder that cannot be made: below a regular file at any depth, a
// symlink to nothing, a place under /proc, or a name with forbidden characters; all give
// EFCreateError with status 1 and change nothing in the scratch folder.
TEST(ArchiveModeTest, OutputFolderThatCannotBeMadeFailsTheRunOnce) {
  TempFolder tmp;
  MakeJar(tmp / "lib.jar", {{.name = "p/Other.class", .data = test::MinimalClass("p/Other")}});
  WriteFile(tmp / "file", "not a folder\n");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  const std::set<std::string> before = Tree(tmp.path());
  const struct {
    std::string out;
    std::string reason;
    std::string shown;  // the folder as the message names it, when not the full path
  } rows[] = {
      {"file", "Not a directory", ""},
      {"file/out", "Not a directory", ""},
      {"file/out/deeper", "Not a directory", ""},
      // Only trying a file in the folder shows these.
      {"dangling", "No such file or directory", ""},
      {"/proc/quillon-units", "No such file or directory", "/proc/quillon-units"},
      {"out|put", "Ungültige Zeichen im Pfad", ""},
      {"out\nput", "Ungültige Zeichen im Pfad", tmp / "out#10put"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.out);
    const test::ProcessResult run = Quillon(tmp, {"lib.jar", row.out});
    // Most rows expect the message to name the full path inside the scratch folder; the row for
    // the line feed expects it written as "#10".
    const std::string shown = !row.shown.empty() ? row.shown : tmp / row.out;
    const std::string line = "!Error: EFCreateError: Datei \"" + shown + "\" kann nicht erstellt werden. " +
                             row.reason + "\n";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, line);  // no listing: no entry was read
    EXPECT_EQ(run.err, line);  // and no skipped-entry line per class
    EXPECT_EQ(Tree(tmp.path()), before);
  }
}

// Two entries that map to one unit: "p/A$B" and "p/A_B" both become p.A_B.pas, and the versioned
// copy of p/C becomes p.C.pas again; the entry later in the archive is written and named first in
// the message.
TEST(ArchiveModeTest, ReplacedUnitsAreToldAndTheLaterEntryWins) {
  TempFolder tmp;
  test::MakeZip(tmp / "lib.jar", {
      {.name = "p/A$B.class", .data = test::MinimalClass("p/A$B")},
      {.name = "p/A_B.class", .data = test::MinimalClass("p/A_B")},
      {.name = "p/C.class", .data = test::MinimalClass("p/C")},
      {.name = "META-INF/versions/11/p/C.class", .data = test::MinimalClass("p/C")},
      {.name = "p/D.class", .data = test::MinimalClass("p/D")},
  });
  // -q empties the listing, which is why standard output is checked for "", and -v adds the
  // summary counted below: 5 classes read, 3 units written.
  const test::ProcessResult run = Quillon(tmp, {"-q", "-v", "lib.jar", "out"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  // The summary counts unit files, each once.
  EXPECT_TRUE(std::regex_match(
      run.err, std::regex("quillon: out/p.A_B.pas replaced: p/A_B.class and p/A\\$B.class map to one unit\n"
                          "quillon: out/p.C.pas replaced: META-INF/versions/11/p/C.class and p/C.class map to one unit\n"
                          "quillon: 5 classes read, 3 units written, 0 entries skipped, [0-9.]+ s\n")))
      << run.err;
  EXPECT_EQ(Tree(tmp.path()),
            (std::set<std::string>{"lib.jar", "out", "out/p.A_B.pas", "out/p.C.pas", "out/p.D.pas"}));
  // The written unit names 'p/A_B', the later entry, not 'p/A$B'.
  EXPECT_NE(test::ReadFile(tmp / "out/p.A_B.pas").find("'p/A_B'"), std::string::npos);
}

// Windows's rules (letter case ignored, device names) hold only where the
// file system has them: here both units of p/a and p/A are written, and a
// package "aux" is a folder name like any other.
TEST(ArchiveModeTest, NamesOnlyWindowsRefusesAreWrittenHere) {
  TempFolder tmp;
  test::MakeZip(tmp / "lib.jar", {
      {.name = "p/a.class", .data = test::MinimalClass("p/a")},
      {.name = "p/A.class", .data = test::MinimalClass("p/A")},
      {.name = "aux/Foo.class", .data = test::MinimalClass("aux/Foo")},
  });
  // Classes differing only in letter case, and a package named "aux", run through without error on
  // this file system.
  const test::ProcessResult run = Quillon(tmp, {"-q", "lib.jar", "out"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // p.a.pas and p.A.pas are two files here because the file system tells names apart by case.
  EXPECT_EQ(Tree(tmp.path()), (std::set<std::string>{"lib.jar", "out", "out/p.a.pas", "out/p.A.pas",
                                                      "out/aux.Foo.pas"}));
  EXPECT_NE(test::ReadFile(tmp / "out/p.a.pas").find("'p/a'"), std::string::npos);
  EXPECT_NE(test::ReadFile(tmp / "out/p.A.pas").find("'p/A'"), std::string::npos);
}

// -v and --verbose both add a summary whose time has two decimals; without either the summary
// appears only when standard error is a terminal.
TEST(ArchiveModeTest, SummaryLineWithVerbose) {
  TempFolder tmp;
  MakeJar(tmp / "lib.jar", {{.name = "p/Junk.class", .data = "hello, world"}});
  for (const char* option : {"-v", "--verbose"}) {
    SCOPED_TRACE(option);
    const test::ProcessResult run = Quillon(tmp, {option, "lib.jar", "out"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("p/Good2.class"), std::string::npos);
    EXPECT_TRUE(std::regex_match(
        run.err, std::regex("quillon: skipped p/Junk.class: Exception: File invalid\n"
                            "quillon: 2 classes read, 2 units written, 1 entries skipped, [0-9]+\\.[0-9][0-9] s\n")))
        << run.err;
  }
  // Without -v, and standard error no terminal: no summary.
  EXPECT_EQ(Quillon(tmp, {"lib.jar", "out"}).err, "quillon: skipped p/Junk.class: Exception: File invalid\n");
  // Without -v on a terminal: the summary is there.
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to run on a terminal";
  // script(1) runs the program on a pseudo-terminal: -q hides its own banner, -e passes on the
  // child's status, -c gives the command line, and /dev/null keeps the typescript out of the
  // folder.
  const test::ProcessResult on_terminal = test::RunProcess(
      "/usr/bin/script", {"-qec", "'" + std::string(QUILLON_BINARY) + "' lib.jar out", "/dev/null"},
      tmp.path().string());
  // The terminal turns each "\n" into "\r\n", so the summary is matched as the last line with that
  // ending; on failure only the last 300 characters are shown.
  EXPECT_TRUE(std::regex_search(on_terminal.out,
                                std::regex("\nquillon: 2 classes read, 2 units written, 1 entries skipped, "
                                           "[0-9]+\\.[0-9][0-9] s\r\n$")))
      << on_terminal.out.substr(on_terminal.out.size() > 300 ? on_terminal.out.size() - 300 : 0);
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// Units with their time stamp and GUIDs blanked out: the only parts that may
// differ between two runs.
std::map<std::string, std::string> Units(const fs::path& folder) {
  // Matches the generated-by line with its eight-digit and six-digit stamp, which differs from one
  // run to the next.
  static const std::regex stamp(R"(// Generated by Quillon v\S+ \d{8} - \d{6})");
  // A GUID in the form ['{...}'] is 36 hex digits and dashes, blanked because it may differ
  // between runs.
  static const std::regex guid(R"(\['\{[0-9A-F-]{36}\}'\])");
  std::map<std::string, std::string> units;
  // A run that made no output folder yields an empty map, which still compares equal to another
  // such run.
  if (!fs::exists(folder)) return units;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string text = test::ReadFile(entry.path().string());
    units[entry.path().filename().string()] =
        std::regex_replace(std::regex_replace(text, stamp, "STAMP"), guid, "GUID");
  }
  return units;
}

// Converting on several threads writes exactly what one thread writes: the
// listing in directory order, the skipped-entry and replaced-unit lines in
// order among them, the same units and exit status, and a damaged entry
// between good ones touches no other entry.
TEST(ArchiveModeTest, ThreadsWriteWhatOneThreadWrites) {
  // A jar mixing many fixture classes with damaged entries, converted with one thread and with
  // several, must give byte-equal listings, messages and units, and the same status.
  TempFolder tmp;
  std::vector<Entry> entries;
  int n = 0;
  for (Entry& entry : test::FixtureEntries()) {
    entries.push_back(std::move(entry));
    // After every seventh fixture entry comes a junk class, so skipped-entry lines fall between
    // good entries all through the archive; n counts fixture entries only.
    if (++n % 7 == 0) entries.push_back({.name = "p/Junk" + std::to_string(n) + ".class", .data = "hello"});
  }
  // A$B, then the damaged p/Bad, then A_B: the skipped line must come before the replaced-unit
  // line, just as in directory order.
  entries.push_back({.name = "p/A$B.class", .data = test::MinimalClass("p/A$B")});
  entries.push_back({.name = "p/Bad.class", .data = test::MinimalClass("p/Bad") + std::string(2000, 'x')});
  entries.push_back({.name = "p/A_B.class", .data = test::MinimalClass("p/A_B")});
  test::MakeZip(tmp / "lib.jar", entries);
  std::string bytes = test::ReadFile(tmp / "lib.jar");
  const std::size_t at = test::DataOffset(bytes, "p/Bad.class");
  // The same four 0xFF bytes as in the skipped-entry test spoil p/Bad.class's deflate data.
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = '\xFF';
  WriteFile(tmp / "lib.jar", bytes);

  // Each run in a folder of its own, so that messages name the same paths.
  const auto run = [&](const char* threads, std::map<std::string, std::string>& units) {
    TempFolder folder;
    WriteFile(folder / "lib.jar", bytes);
    const test::ProcessResult result = Quillon(folder, {"-j", threads, "lib.jar", "out"});
    units = Units(folder.path() / "out");
    return result;
  };
  std::map<std::string, std::string> one_units;
  const test::ProcessResult one = run("1", one_units);
  EXPECT_EQ(one.status, 2);
  EXPECT_NE(one.err.find("skipped p/Bad.class"), std::string::npos);
  EXPECT_NE(one.err.find("p.A_B.pas replaced"), std::string::npos);
  // Over half the fixture classes must become units, so the comparison below is not between two
  // near-empty folders.
  EXPECT_GT(one_units.size(), static_cast<std::size_t>(n / 2));
  // Far more threads than processors are capped, not an abort.
  for (const char* threads : {"2", "3", "8", "99999"}) {
    SCOPED_TRACE(threads);
    std::map<std::string, std::string> units;
    const test::ProcessResult many = run(threads, units);
    EXPECT_EQ(many.status, one.status);
    // Compared with == so that a mismatch prints one short message instead of both whole listings.
    EXPECT_TRUE(many.out == one.out) << "listings differ";
    EXPECT_EQ(many.err, one.err);
    EXPECT_TRUE(units == one_units) << "units differ";
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// A glob or a --map entry that takes no class is most likely a mistake: a
// warning names it with the likely fix, in every mode; those that take a
// class say nothing.
TEST(ArchiveModeTest, PatternsAndMapsThatMatchNothingAreWarnedOf) {
  // Each wrong pattern or map below is followed by its corrected form; only the wrong one of each
  // pair takes no class and is warned of.
  TempFolder tmp("unmatched");
  test::ClassBuilder a("p/A");
  // Flags 0x0001 make the method public; its parameter type gives the class a use of package
  // android.app, which the corrected --map matches.
  a.Method(0x0001, "run", "(Landroid/app/Activity;)V");
  test::ClassBuilder b("sun/B");
  test::MakeZip(tmp / "lib.jar", {test::ClassEntry(a), test::ClassEntry(b)});
  // "p.*" takes p/A, "sun.*" takes sun/B and "android.app." takes the Activity parameter, so these
  // three stay silent.
  const std::vector<std::string> options = {"--include", "p/*",   "--include", "p.*",   "--exclude", "sun",
                                            "--exclude", "sun.*", "--map",     "android.app=App", "--map",
                                            "android.app.=Androidapi.JNI.App"};
  const std::string expected =
      "quillon: warning: --include p/* matches no class (class names are dotted: p.*)\n"
      "quillon: warning: --exclude sun matches no class (the classes of a package: sun.**)\n"
      "quillon: warning: --map android.app=App matches no class (a package ends with \".\": --map android.app.=App)\n";
  // The same three warnings are expected in each of the three modes: a unit per class, one --unit
  // for all, and --each.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"lib.jar", "out"}, {"--unit", "Lib", "lib.jar", "out"},
        {"--each", "lib.jar", "out"}}) {
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), mode.begin(), mode.end());
    SCOPED_TRACE(mode.front());
    const test::ProcessResult run = test::RunProcess(QUILLON_BINARY, args, tmp.string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, expected);
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// A unit per class uses the units of the classes its members name; those the
// run does not write are named in its header, and counted in the summary.
TEST(ArchiveModeTest, UnitsUsedButNotWrittenAreNamed) {
  // p/A names q/B, p/C and java/lang/String; only p/C is in the jar, and q.B is the one unit
  // counted and listed as used but not written, while String is not.
  TempFolder tmp("not-written");
  test::ClassBuilder a("p/A");
  a.Method(0x0001, "b", "()Lq/B;");
  a.Method(0x0001, "c", "()Lp/C;");
  a.Method(0x0001, "s", "()Ljava/lang/String;");
  test::ClassBuilder c("p/C");
  test::MakeZip(tmp / "lib.jar", {test::ClassEntry(a), test::ClassEntry(c)});
  const test::ProcessResult run = test::RunProcess(QUILLON_BINARY, {"-q", "-v", "lib.jar", "out"}, tmp.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find(" 1 units used but not written (see --unit), "), std::string::npos) << run.err;
  const std::string unit = test::ReadFile(tmp.path() / "out/p.A.pas");
  // The note sits between the unit line and "interface", with CRLF line endings and one indented
  // name per line.
  EXPECT_NE(unit.find("unit p.A;\r\n\r\n"
                      "// Uses units this run did not write (convert their classes too, or all of them with --unit):\r\n"
                      "//   q.B\r\n\r\ninterface\r\n"),
            std::string::npos)
      << unit;
  // p/C names no other class, so its unit carries no such note.
  EXPECT_EQ(test::ReadFile(tmp.path() / "out/p.C.pas").find("did not write"), std::string::npos);
}

}  // namespace
}  // namespace quillon
