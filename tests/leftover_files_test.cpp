// Temporary files that killed runs leave in an output folder: which names are
// taken for them, and a run into the folder removing those of a run killed
// while it replaced the units of an earlier one.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "platform/process.h"
#include "platform/temporary_names.h"
#include "process_runner.h"
#include "support/leftover_files.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

const std::string kBinary = QUILLON_BINARY;

// The number of a process that has ended (and been waited for).
unsigned long EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<unsigned long>(child);
}

std::string Name(unsigned long process, std::uint64_t serial) {
  return platform::TemporaryFileName(process, serial);
}

TEST(LeftoverFilesTest, TheNamesTakenAreExactlyThoseOfTemporaryFiles) {
  struct Row {
    std::u16string name;
    std::optional<unsigned long> process;
  };
  const Row rows[] = {
      {u".quillon-123-1.tmp", 123},
      {u".quillon-4294967295-18446744073709551615.tmp", 4294967295ul},
      {u".quillon-1-1.tmp", 1},
      // Not such a name: leading zeros, zero, numbers too large, anything
      // more or less around the numbers.
      {u".quillon-0123-1.tmp", std::nullopt},
      {u".quillon-123-01.tmp", std::nullopt},
      {u".quillon-0-1.tmp", std::nullopt},
      {u".quillon-12-0.tmp", std::nullopt},
      {u".quillon-4294967296-1.tmp", std::nullopt},
      {u".quillon-1-18446744073709551616.tmp", std::nullopt},
      {u".quillon--1.tmp", std::nullopt},
      {u".quillon-12-.tmp", std::nullopt},
      {u".quillon-12.tmp", std::nullopt},
      {u".quillon-12-3-4.tmp", std::nullopt},
      {u".quillon-+12-3.tmp", std::nullopt},
      {u".quillon-12-3.tmp.pas", std::nullopt},
      {u".quillon-12-3.TMP", std::nullopt},
      {u"quillon-12-3.tmp", std::nullopt},
      {u"x.quillon-12-3.tmp", std::nullopt},
      {u".quillon-probe-Ab12Cd", std::nullopt},
      {u".quillon-１２-3.tmp", std::nullopt},  // digits, but not ASCII ones
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ToUtf8(row.name));
    EXPECT_EQ(platform::ProcessOfTemporaryFile(row.name), row.process);
  }
  // The names made are names taken, with this process in them.
  const std::string made = platform::NextTemporaryFileName();
  EXPECT_EQ(platform::ProcessOfTemporaryFile(FromUtf8(made)), platform::ProcessId());
  EXPECT_NE(platform::NextTemporaryFileName(), made);
}

TEST(LeftoverFilesTest, ProcessesAliveOrNot) {
  EXPECT_TRUE(platform::ProcessIsAlive(platform::ProcessId()));
  // Init: of another user when the tests do not run as root.
  EXPECT_TRUE(platform::ProcessIsAlive(1));
  EXPECT_FALSE(platform::ProcessIsAlive(EndedProcess()));
  // Numbers no process can have; none of them asks about a process group.
  EXPECT_FALSE(platform::ProcessIsAlive(0));
  EXPECT_FALSE(platform::ProcessIsAlive(4294967295ul));
  EXPECT_FALSE(platform::ProcessIsAlive(static_cast<unsigned long>(-1)));
}

TEST(LeftoverFilesTest, OnlyFilesOfProcessesNoLongerRunningGo) {
  TempFolder tmp("leftovers");
  const TempFolder outside("leftovers-outside");
  const unsigned long ended = EndedProcess();
  const unsigned long self = platform::ProcessId();
  const unsigned long parent = static_cast<unsigned long>(::getppid());
  const std::vector<std::string> gone = {Name(ended, 1), Name(ended, 77), Name(4294967295ul, 3)};
  const std::vector<std::string> kept_files = {
      Name(self, 5),   Name(parent, 9), Name(1, 2), "Unit.pas", ".quillon-0" + std::to_string(ended) + "-1.tmp",
      Name(ended, 1) + ".pas", ".quillon-probe-Ab12Cd"};
  for (const std::string& name : gone) test::WriteFile(tmp / name, "earlier unit\n");
  for (const std::string& name : kept_files) test::WriteFile(tmp / name, "kept\n");
  // Things that only have such a name: a folder, links to a file and to a
  // folder outside, a dangling link. Neither they nor what they point to go.
  const std::string folder = Name(ended, 2);
  fs::create_directory(tmp / folder);
  test::WriteFile(tmp.path() / folder / "inside.pas", "kept\n");
  test::WriteFile(outside / "target.pas", "kept\n");
  const std::string file_link = Name(ended, 3), folder_link = Name(ended, 4), dangling = Name(ended, 5);
  fs::create_symlink(outside / "target.pas", tmp / file_link);
  fs::create_symlink(outside.path(), tmp / folder_link);
  fs::create_symlink(outside / "missing", tmp / dangling);

  EXPECT_EQ(RemoveLeftoverTemporaryFiles(FromUtf8(tmp.string())), gone.size());

  std::vector<std::string> expected = kept_files;
  expected.insert(expected.end(), {folder, file_link, folder_link, dangling});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tmp.Entries(), expected);
  EXPECT_EQ(test::ReadFile(outside / "target.pas"), "kept\n");
  EXPECT_EQ(tmp.Entries(tmp.path() / folder), std::vector<std::string>{"inside.pas"});
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(FromUtf8(tmp.string())), 0u);
}

// The unit files of a folder, by name; and whether each is whole.
std::vector<std::string> UnitNames(const TempFolder& tmp, const fs::path& folder) {
  std::vector<std::string> units;
  for (const std::string& name : tmp.Entries(folder))
    if (name.ends_with(".pas")) units.push_back(name);
  return units;
}

std::vector<std::string> TemporaryNames(const TempFolder& tmp, const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : tmp.Entries(folder))
    if (platform::ProcessOfTemporaryFile(FromUtf8(name))) names.push_back(name);
  return names;
}

void ExpectWholeUnits(const fs::path& folder, const std::vector<std::string>& units) {
  for (const std::string& unit : units) {
    const std::string text = test::ReadFile(folder / unit);
    EXPECT_TRUE(text.find("\nunit ") != std::string::npos && text.ends_with("\nend.\r\n")) << unit;
  }
}

// Runs the program into `out` again, over the units of an earlier run, and
// kills it (SIGKILL) once it has made some temporary files there. Returns
// whether it was still running then.
bool KillWhileReplacing(const std::string& dir, const fs::path& out) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, out.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ADD_FAILURE() << "cannot watch " << out;
    return false;
  }
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t child = test::StartProcess(kBinary, {"-q", "lib.jar", "out"}, dir, null_fd, null_fd);
  ::close(null_fd);
  // Past the first few, so that saves are in full swing.
  int seen = 0;
  alignas(inotify_event) char buffer[16384];
  while (seen < 40) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1) break;
    const ssize_t length = ::read(watch, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && platform::ProcessOfTemporaryFile(FromUtf8(event->name))) ++seen;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(watch);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(LeftoverFilesTest, ARunRemovesWhatAKilledRunLeftAndKeepsEveryUnitWhole) {
  TempFolder tmp("killed");
  const std::string dir = tmp.string();
  const fs::path out = tmp.path() / "out";
  std::vector<test::Entry> entries;
  for (int i = 0; i < 3000; ++i) {
    test::ClassBuilder b("p/C" + std::to_string(i));
    for (int m = 0; m < 8; ++m) b.Method(0x0001, "run" + std::to_string(m), "(ILjava/lang/String;)V");
    entries.push_back(test::ClassEntry(b));
  }
  test::MakeZip(tmp / "lib.jar", entries);
  const test::ProcessResult first = test::RunProcess(kBinary, {"-q", "lib.jar", "out"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> units = UnitNames(tmp, out);
  ASSERT_EQ(units.size(), entries.size());
  ASSERT_TRUE(TemporaryNames(tmp, out).empty());

  // The kill has to find saves in flight: a few tries.
  std::vector<std::string> left;
  for (int attempt = 0; attempt < 5 && left.empty(); ++attempt) {
    ASSERT_TRUE(KillWhileReplacing(dir, out)) << "the run ended before it was killed";
    left = TemporaryNames(tmp, out);
  }
  if (left.empty()) {
    // Every kill fell between saves: a leftover of an ended run, made by hand.
    left.push_back(Name(EndedProcess(), 1));
    test::WriteFile(out / left.back(), "unit earlier;\n");
    GTEST_LOG_(INFO) << "no kill left a temporary file; one made by hand";
  }
  // Every unit under its own name is whole, the new or the earlier one.
  EXPECT_EQ(UnitNames(tmp, out), units);
  ExpectWholeUnits(out, units);

  const test::ProcessResult again = test::RunProcess(kBinary, {"-q", "lib.jar", "out"}, dir);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(TemporaryNames(tmp, out), std::vector<std::string>{}) << left.size() << " were left";
  EXPECT_EQ(UnitNames(tmp, out), units);
  ExpectWholeUnits(out, units);
}

// Through the check of the output folder: a leftover goes, the temporary
// file of a run still at work (this test's process) stays.
TEST(LeftoverFilesTest, ARunKeepsTheFilesOfARunStillAtWork) {
  TempFolder tmp("killed-alive");
  const std::string dir = tmp.string();
  test::MakeZip(tmp / "lib.jar", {test::ClassEntry(test::ClassBuilder("p/Hello"))});
  fs::create_directory(tmp.path() / "out");
  const std::string dead = Name(EndedProcess(), 4), alive = Name(platform::ProcessId(), 4);
  test::WriteFile(tmp.path() / "out" / dead, "unit earlier;\n");
  test::WriteFile(tmp.path() / "out" / alive, "unit in flight;\n");
  const test::ProcessResult r = test::RunProcess(kBinary, {"-q", "lib.jar", "out"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tmp.Entries(tmp.path() / "out"), (std::vector<std::string>{alive, "p.Hello.pas"}));
}

}  // namespace
}  // namespace quillon
