// The program as users run it: arguments, standard output, exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "archive_fixtures.h"
#include "class_fixtures.h"
#include "frontend/options.h"
#include "process_runner.h"
#include "test_support.h"
#include "support/text.h"

namespace quillon {
namespace {

using test::RunProcess;
using test::TempFolder;

// Path of the program under test, from the QUILLON_BINARY macro; tests start it directly, through
// setpriv, or through bash as "$0".
const std::string kBinary = QUILLON_BINARY;

// True when stat succeeds, so folders count as well as files; a symbolic link whose target is gone
// counts as absent, because stat follows links.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// With no arguments the program prints the usage line on standard output, writes nothing to
// standard error and exits 0, so a bare call is not an error.
TEST(CommandLine, UsageLine) {
  const auto r = RunProcess(kBinary, {}, ::testing::TempDir());
  EXPECT_EQ(r.out, "usage: Quillon <.class|.jar> [outputpath]\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, OpenFailures) {
  const TempFolder tmp("open");
  const std::string dir = tmp.string();
  // Each argument is relative to the run's folder, and the expected text shows it joined to that
  // folder and normalized: "./sub/../Missing.class" reports dir + "/Missing.class" although no
  // "sub" folder exists, and "." reports the folder itself with "Is a directory".
  struct Row {
    std::string arg;
    std::string expected;
  } rows[] = {
      {"Missing.class",
       "!Error: EFOpenError: Datei " + dir + "/Missing.class kann nicht geöffnet werden. No such file or directory\n"},
      {"./sub/../Missing.class",
       "!Error: EFOpenError: Datei " + dir + "/Missing.class kann nicht geöffnet werden. No such file or directory\n"},
      {".", "!Error: EFOpenError: Datei " + dir + " kann nicht geöffnet werden. Is a directory\n"},
  };
  for (const Row& row : rows) {
    const auto r = RunProcess(kBinary, {row.arg}, dir);
    EXPECT_EQ(r.out, row.expected) << row.arg;
    // Every open failure ends with status 1; standard error is not checked here.
    EXPECT_EQ(r.status, 1) << row.arg;
  }
}

TEST(CommandLine, WrongMagicAndUpperCaseJar) {
  const TempFolder tmp("magic");
  const std::string dir = tmp.string();
  // Ten bytes: the ZIP local-header signature, listed as 504B0304, then zeros, too few for a valid
  // archive, so the run stops with "File invalid".
  test::WriteFile(dir + "/lib.JAR", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0});
  const auto r = RunProcess(kBinary, {"lib.JAR"}, dir);
  // The banner is a row of "=" as long as the name, seven for "lib.JAR".
  EXPECT_EQ(r.out, "=======\nlib.JAR\n=======\nMagic: 504B0304\n!Error: Exception: File invalid\n");
  EXPECT_EQ(r.status, 1);

  // "/" after the last "." leaves no extension: class-file mode.
  ::mkdir((dir + "/x.jar").c_str(), 0755);
  // CAFEBABF differs from the class-file magic CAFEBABE in its last byte, so the file is refused;
  // the banner has nine "=" for "x.jar/Foo".
  test::WriteFile(dir + "/x.jar/Foo", {0xCA, 0xFE, 0xBA, 0xBF});
  const auto r2 = RunProcess(kBinary, {"x.jar/Foo"}, dir);
  EXPECT_EQ(r2.out, "=========\nx.jar/Foo\n=========\nMagic: CAFEBABF\n!Error: Exception: File invalid\n");
}

TEST(CommandLine, ClassFileModeListsAndWritesUnitIntoCurrentFolder) {
  const TempFolder tmp("classmode");
  const std::string dir = tmp.string();
  test::WriteFile(dir + "/Hello.class", test::HelloClassBytes());
  // Class-file mode passes over the output path with a warning and writes the unit into the
  // working folder.
  const auto r = RunProcess(kBinary, {"Hello.class", "ignored/out"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  // rfind with position 0 can only match at the start, so this checks that the output begins with
  // the banner and magic line.
  EXPECT_EQ(r.out.rfind("===========\nHello.class\n===========\nMagic: CAFEBABE\n", 0), 0u);
  EXPECT_TRUE(r.out.ends_with("Source file: Hello.java\n"));
  EXPECT_EQ(r.err, "quillon: warning: the unit of a class file goes to the current folder, not to ignored/out\n");
  EXPECT_TRUE(Exists(dir + "/Hello.pas"));
  EXPECT_FALSE(Exists(dir + "/ignored"));
}

TEST(CommandLine, PathThatIsNotUtf8StillOpens) {
  const TempFolder tmp("bytes");
  const std::string dir = tmp.string();
  // 0xE9 stands alone here with no continuation byte after it, so the name is not valid UTF-8.
  const std::string name = "caf\xE9.class";  // Latin-1 byte, invalid as UTF-8
  test::WriteFile(dir + "/" + name, test::HelloClassBytes());
  const auto r = RunProcess(kBinary, {name}, dir);
  // Status 0 shows the file was found under its raw name although the listing cannot show that
  // name as it is.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("caf\xEF\xBF\xBD.class\n"), std::string::npos);  // shown as U+FFFD
}

TEST(CommandLine, UnreadableFileIsAnOpenError) {
  const TempFolder tmp("perm");
  const std::string dir = tmp.string();
  test::WriteFile(dir + "/Locked.class", test::HelloClassBytes());
  ::chmod((dir + "/Locked.class").c_str(), 0);
  test::ProcessResult r;
  // Permission bits do not stop a root process, so under root the program runs as user and group
  // 65534 with no extra groups.
  if (::geteuid() == 0) {
    // Root reads every file: run as nobody instead.
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to drop root";
    ::chmod(dir.c_str(), 0755);
    r = RunProcess("/usr/bin/setpriv",
                   {"--reuid=65534", "--regid=65534", "--clear-groups", kBinary, "Locked.class"}, dir);
    // Status 127 is taken to mean the binary could not be started as that user; the test is
    // skipped instead of failing.
    if (r.status == 127) GTEST_SKIP() << "nobody cannot run the binary here: " << r.err;
  } else {
    r = RunProcess(kBinary, {"Locked.class"}, dir);
  }
  EXPECT_EQ(r.out, "!Error: EFOpenError: Datei " + dir +
                       "/Locked.class kann nicht geöffnet werden. Permission denied\n");
  EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, InvalidCharacterInJarPath) {
  // Nothing is read, so the shared temporary folder serves; "|" in the name gives an argument
  // error with status 1, not an open error.
  const auto r = RunProcess(kBinary, {"a|b.jar"}, ::testing::TempDir());
  EXPECT_EQ(r.out, "!Error: EArgumentException: Ungültige Zeichen im Dateinamen\n");
  EXPECT_EQ(r.status, 1);
}

// A scratch folder holding Hello.class (and a copy named "-q.class").
struct FolderWithHello : TempFolder {
  // The "-q.class" copy lets a row check that after "--" a name beginning with "-" is taken as
  // input, not as an option.
  explicit FolderWithHello(std::string_view tag) : TempFolder(tag) {
    test::WriteFile(*this / "Hello.class", test::HelloClassBytes());
    test::WriteFile(*this / "-q.class", test::HelloClassBytes());
  }
};

// Runs `script` in a shell, the binary as "$0": for redirections the test
// runner cannot make.
test::ProcessResult RunShell(const std::string& script, const std::string& dir) {
  // bash takes the first argument after the script as $0, so a script can start the binary as "$0"
  // under redirections, pipes, ulimit or exec.
  return RunProcess("/bin/bash", {"-c", script, kBinary}, dir);
}

// Eleven "=" for the eleven characters of "Hello.class", then the magic line: how each full
// listing of that class must begin.
const std::string kHelloListingStart = "===========\nHello.class\n===========\nMagic: CAFEBABE\n";

TEST(CommandLine, Options) {
  // Built from the program's own HelpText converted to UTF-8, so the rows check where the help
  // goes and the status, not its wording.
  const std::string help = ToUtf8(HelpText());
  const std::string try_help = "Try 'quillon --help'.\n";
  const struct Row {
    std::vector<std::string> args;
    std::string out;  // "..." at the end: the start of standard output
    std::string err;
    int status;
    bool unit;  // Hello.pas written
  } rows[] = {
      {{"--help"}, help, "", 0, false},
      {{"-h", "Hello.class"}, help, "", 0, false},
      {{"--version"}, "quillon 1.4.0.0\n", "", 0, false},
      {{"--x", "Hello.class"}, "", "quillon: unknown option '--x'\n" + try_help, 1, false},
      {{"-x"}, "", "quillon: unknown option '-x'\n" + try_help, 1, false},
      {{"--unit"}, "", "quillon: option '--unit' needs a value\n" + try_help, 1, false},
      // One-unit mode lists as class-file mode does and writes Lib.pas instead.
      {{"--unit", "Lib", "Hello.class"}, kHelloListingStart + "...", "", 0, false},
      {{"--uses", "Base=base.jar", "Hello.class"}, "", "quillon: option '--uses' needs '--unit'\n" + try_help, 1,
       false},
      // Unit names a program could not use: one line each, nothing read or written.
      {{"--unit", "no-unit", "Hello.class"}, "",
       "quillon: --unit no-unit: not a Pascal unit name (ASCII letters, digits and \"_\", in parts joined by \".\")\n",
       1, false},
      {{"--unit", "\xC3\x9Cnits", "Hello.class"}, "",
       "quillon: --unit \xC3\x9Cnits: not a Pascal unit name (ASCII letters, digits and \"_\", in parts joined by \".\")\n",
       1, false},
      {{"--unit", "Lib.pas", "Hello.class"}, "", "quillon: --unit Lib.pas: a unit name is given without \".pas\" (Lib)\n",
       1, false},
      {{"--unit", "Lib.Type", "Hello.class"}, "", "quillon: --unit Lib.Type: \"Type\" is a reserved word\n", 1, false},
      {{"--unit", "System", "Hello.class"}, "",
       "quillon: --unit System: the name of a unit of the Pascal run-time library\n", 1, false},
      {{"--unit", "Androidapi.JNI.JavaTypes", "Hello.class"}, "",
       "quillon: --unit Androidapi.JNI.JavaTypes: the name of a unit of the Android JNI bridge\n", 1, false},
      {{"--unit", "AcmePay", "--uses", "AcmePay=money.jar", "Hello.class"}, "",
       "quillon: --uses AcmePay=money.jar: a unit cannot use itself\n", 1, false},
      {{"--unit", "Lib", "--uses", "Base=a.jar", "--uses", "base=b.jar", "Hello.class"}, "",
       "quillon: --uses base=b.jar: base is named twice\n", 1, false},
      {{"--map", "an droid.=Androidapi.JNI.App", "Hello.class"}, "",
       "quillon: --map an droid.=Androidapi.JNI.App: the prefix is no dotted class or package name\n", 1, false},
      // A map that takes no class is most likely a mistake.
      {{"--map", "android.=Androidapi.JNI.App", "Hello.class"}, kHelloListingStart + "...",
       "quillon: warning: --map android.=Androidapi.JNI.App matches no class\n", 0, true},
      {{"--unit", "Lib", "--uses", "Base=missing.jar", "Hello.class"},
       "!Error: EFOpenError: --uses Base=missing.jar: Datei @/missing.jar kann nicht geöffnet werden. No such file or "
       "directory\n",
       "!Error: EFOpenError: --uses Base=missing.jar: Datei @/missing.jar kann nicht geöffnet werden. No such file or "
       "directory\n",
       1, false},
      {{"-q"}, "usage: Quillon <.class|.jar> [outputpath]\n", "", 0, false},
      {{"-q", "Hello.class"}, "", "", 0, true},
      {{"--no-listing", "-v", "Hello.class", "out"}, "",
       "quillon: warning: the unit of a class file goes to the current folder, not to out\n", 0, true},
      {{"Hello.class", "-q"}, "", "quillon: options come before the input\n" + try_help, 1, false},
      {{"--", "-q.class"}, "========\n-q.class\n========\nMagic: CAFEBABE\n...", "", 0, true},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& arg : row.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    // A new folder for each row keeps a unit written by one row from being seen by the next.
    const FolderWithHello tmp("options");
    const std::string dir = tmp.string();
    const auto r = RunProcess(kBinary, row.args, dir);
    // "@" in an expected text stands for the run's folder.
    const auto expand = [&](std::string text) {
      // Replaces each "@" in turn: "@/missing.jar" becomes the folder's path followed by
      // "/missing.jar".
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
      return text;
    };
    const std::string out = expand(row.out);
    if (out.ends_with("...")) {
      // Compares only the text before "...": for kHelloListingStart + "..." that is the banner and
      // the magic line.
      EXPECT_EQ(r.out.substr(0, out.size() - 3), out.substr(0, out.size() - 3));
    } else {
      EXPECT_EQ(r.out, out);
    }
    EXPECT_EQ(r.err, expand(row.err));
    EXPECT_EQ(r.status, row.status);
    // Rows that write Lib.pas instead, such as "--unit Lib", expect no Hello.pas.
    EXPECT_EQ(Exists(dir + "/Hello.pas"), row.unit);
    // No row may create "out", not even the one that passes it as an output path.
    EXPECT_FALSE(Exists(dir + "/out"));
    if (row.status != 0) {
      // A failed run leaves no Lib.pas, even when it fails on a --uses archive after the options
      // were accepted.
      EXPECT_FALSE(Exists(dir + "/Lib.pas"));
    }
  }
}

// Standard output that cannot take the listing fails the run (status 1 wins
// over 2); units already written stay.
TEST(CommandLine, FailingStandardOutputEndsWithStatusOne) {
  const struct Row {
    std::string script;
    std::string err;
    int status;
  } rows[] = {
      {"exec \"$0\" Hello.class > /dev/full", "quillon: standard output: No space left on device\n", 1},
      {"exec \"$0\" Hello.class >&-", "quillon: standard output: Bad file descriptor\n", 1},
      {"exec \"$0\" -q Hello.class > /dev/full", "", 0},
      // Told when it happens: the listing is flushed before the skipped line.
      {"exec \"$0\" lib.jar > /dev/full",
       "quillon: standard output: No space left on device\nquillon: skipped p/Junk.class: Exception: File invalid\n",
       1},
      // A reader that went away (quillon lib.jar | head) stops the listing,
      // not the conversion. The pipe's only reader is closed before the run.
      {"mkfifo f && exec 4<>f 5>f 4<&- && exec \"$0\" lib.jar >&5",
       "quillon: standard output: Broken pipe\nquillon: skipped p/Junk.class: Exception: File invalid\n", 1},
      // A listing beyond the file-size limit is a failed write too, not the
      // end of the run.
      {"ulimit -f 1 && exec \"$0\" lib.jar > listing.txt",
       "quillon: standard output: File too large\nquillon: skipped p/Junk.class: Exception: File invalid\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    const FolderWithHello tmp("stdout");
    const std::string dir = tmp.string();
    // The archive holds a valid copy of Hello.class and a p/Junk.class made of plain text, so
    // archive rows convert one class and skip the other.
    test::MakeZip(dir + "/lib.jar", {{.name = "Hello.class", .data = test::ReadFile(dir + "/Hello.class")},
                                     {.name = "p/Junk.class", .data = "hello, world"}});
    const auto r = RunShell(row.script, dir);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, row.status);
    // The unit is written in every row, whether or not the listing could be.
    EXPECT_TRUE(Exists(dir + "/Hello.pas"));
    // A closed standard output must not let the listing into a file the run opens.
    EXPECT_EQ(test::ReadFile(dir + "/Hello.pas").find("Magic"), std::string::npos);
  }
}

TEST(CommandLine, ClassFileFromAPipe) {
  const std::string tail = "Source file: Hello.java\n";
  // In the last row 67108865 bytes are 64 MiB (67108864) plus one, fed through a pipe.
  const struct Row {
    std::string script;
    std::string out;  // the start of standard output
    int status;
  } rows[] = {
      {"cat Hello.class | \"$0\" /dev/stdin", "==========\n/dev/stdin\n==========\nMagic: CAFEBABE\n", 0},
      {"\"$0\" <(cat Hello.class)", "", 0},
      // One byte beyond the cap: refused, nothing listed.
      {"head -c 67108865 /dev/zero | \"$0\" /dev/stdin",
       "!Error: EFOpenError: Datei /dev/stdin kann nicht geöffnet werden. File too large\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    const FolderWithHello tmp("pipe");
    const std::string dir = tmp.string();
    const auto r = RunShell(row.script, dir);
    EXPECT_EQ(r.status, row.status) << r.err;
    // The process-substitution row expects an empty start, which always matches, because the
    // descriptor path it passes can differ between runs.
    EXPECT_EQ(r.out.substr(0, row.out.size()), row.out);
    if (row.status == 0) {
      // Successful rows must also list the class to its source-file line and write Hello.pas.
      EXPECT_NE(r.out.find("Magic: CAFEBABE\n"), std::string::npos);
      EXPECT_TRUE(r.out.ends_with(tail));
      EXPECT_TRUE(Exists(dir + "/Hello.pas"));
    }
  }
}

// The error line that ends a run also reaches standard error, once when both
// go to one place, only there with -q.
TEST(CommandLine, FatalErrorLineAlsoOnStandardError) {
  const FolderWithHello tmp("fatal");
  const std::string dir = tmp.string();
  // The line each row expects, naming the missing file under the shared folder.
  const std::string line =
      "!Error: EFOpenError: Datei " + dir + "/Missing.class kann nicht geöffnet werden. No such file or directory\n";
  const struct Row {
    std::string script;
    std::string out;
    std::string err;
  } rows[] = {
      {"exec \"$0\" Missing.class", line, line},
      {"exec \"$0\" Missing.class > /dev/null", "", line},
      {"exec \"$0\" Missing.class 2>&1", line, ""},
      {"exec \"$0\" -q Missing.class", "", line},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    // All rows run in the same folder and read the same missing file; only the redirections
    // differ.
    const auto r = RunShell(row.script, dir);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
    // Where the line goes never changes the status, which stays 1.
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
}  // namespace quillon
