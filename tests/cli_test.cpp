// The program as users run it: arguments, standard output, exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "class_bytes.h"
#include "process_runner.h"

namespace quillon {
namespace {

using test::RunProcess;

const std::string kBinary = QUILLON_BINARY;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TEST(CommandLine, UsageLine) {
  const auto r = RunProcess(kBinary, {}, ::testing::TempDir());
  EXPECT_EQ(r.out, "usage: Quillon <.class|.jar> [outputpath]\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, OpenFailures) {
  const std::string dir = test::MakeTempDir("open");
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
    EXPECT_EQ(r.status, 1) << row.arg;
  }
}

TEST(CommandLine, WrongMagicAndUpperCaseJar) {
  const std::string dir = test::MakeTempDir("magic");
  test::WriteFile(dir + "/lib.JAR", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0});
  const auto r = RunProcess(kBinary, {"lib.JAR"}, dir);
  EXPECT_EQ(r.out, "=======\nlib.JAR\n=======\nMagic: 504B0304\n!Error: Exception: File invalid\n");
  EXPECT_EQ(r.status, 1);

  // "/" after the last "." leaves no extension: class-file mode.
  ::mkdir((dir + "/x.jar").c_str(), 0755);
  test::WriteFile(dir + "/x.jar/Foo", {0xCA, 0xFE, 0xBA, 0xBF});
  const auto r2 = RunProcess(kBinary, {"x.jar/Foo"}, dir);
  EXPECT_EQ(r2.out, "=========\nx.jar/Foo\n=========\nMagic: CAFEBABF\n!Error: Exception: File invalid\n");
}

TEST(CommandLine, ClassFileModeListsAndWritesUnitIntoCurrentFolder) {
  const std::string dir = test::MakeTempDir("classmode");
  test::WriteFile(dir + "/Hello.class", test::HelloClass().bytes());
  const auto r = RunProcess(kBinary, {"Hello.class", "ignored/out", "third"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("===========\nHello.class\n===========\nMagic: CAFEBABE\n", 0), 0u);
  EXPECT_TRUE(r.out.ends_with("Source file: Hello.java\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Exists(dir + "/Hello.pas"));
  EXPECT_FALSE(Exists(dir + "/ignored"));
}

TEST(CommandLine, PathThatIsNotUtf8StillOpens) {
  const std::string dir = test::MakeTempDir("bytes");
  const std::string name = "caf\xE9.class";  // Latin-1 byte, invalid as UTF-8
  test::WriteFile(dir + "/" + name, test::HelloClass().bytes());
  const auto r = RunProcess(kBinary, {name}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("caf\xEF\xBF\xBD.class\n"), std::string::npos);  // shown as U+FFFD
}

TEST(CommandLine, UnreadableFileIsAnOpenError) {
  const std::string dir = test::MakeTempDir("perm");
  test::WriteFile(dir + "/Locked.class", test::HelloClass().bytes());
  ::chmod((dir + "/Locked.class").c_str(), 0);
  test::ProcessResult r;
  if (::geteuid() == 0) {
    // Root reads every file: run as nobody instead.
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to drop root";
    ::chmod(dir.c_str(), 0755);
    r = RunProcess("/usr/bin/setpriv",
                   {"--reuid=65534", "--regid=65534", "--clear-groups", kBinary, "Locked.class"}, dir);
    if (r.status == 127) GTEST_SKIP() << "nobody cannot run the binary here: " << r.err;
  } else {
    r = RunProcess(kBinary, {"Locked.class"}, dir);
  }
  EXPECT_EQ(r.out, "!Error: EFOpenError: Datei " + dir +
                       "/Locked.class kann nicht geöffnet werden. Permission denied\n");
  EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, InvalidCharacterInJarPath) {
  const auto r = RunProcess(kBinary, {"a|b.jar"}, ::testing::TempDir());
  EXPECT_EQ(r.out, "!Error: EArgumentException: Ungültige Zeichen im Dateinamen\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace quillon
