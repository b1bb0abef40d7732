// Saving with a temporary file and a rename: a signal in the middle of a save
// leaves no temporary file behind and still ends the program as that signal.

#include "support/safe_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

int g_ready_fd = -1;

// Inside the save, with the temporary file half written: tell the parent and wait.
void SignalReadyAndWait() {
  const char byte = 'x';
  if (::write(g_ready_fd, &byte, 1) != 1) ::_exit(3);
  for (;;) ::pause();
}

// Each test of saving runs both ways a file is written before it takes its
// name: unnamed (where the file system has them, as here) and named.
template <typename Test>
void BothWaysOfSaving(const Test& test) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed file first" : "named temporary file");
    SetUnnamedFilesForTesting(unnamed);
    test(unnamed);
  }
  SetUnnamedFilesForTesting(true);
}

// Runs `body` in a child made by fork and gives its exit status: 0 when
// `body` returns, 1 when it raises, -1 when the child did not exit.
template <typename Body>
int ExitStatusOfChild(const Body& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    try {
      body();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Every signal that ends the program by default and that users, shells,
// timers and resource limits send.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF};

// By path, and into a folder held open (the temporary file then named
// relative to the folder's descriptor, also for the signal handler). An
// unnamed file is not even seen in the folder.
TEST(SafeSaveTest, SignalInTheMiddleOfASaveRemovesTheTemporaryFile) {
  BothWaysOfSaving([](bool unnamed) {
    for (const bool open_folder : {false, true}) {
      SCOPED_TRACE(open_folder ? "folder held open" : "by path");
      for (const int signal_number : kEndingSignals) {
        SCOPED_TRACE(strsignal(signal_number));
        test::TempFolder tmp;
        test::WriteFile(tmp / "Unit.pas", "earlier unit\n");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          // As a user's shell starts the program: every signal at its default.
          for (const int s : kEndingSignals) ::signal(s, SIG_DFL);
          // SIGQUIT and SIGXCPU dump core by default: not here.
          const struct rlimit no_core {0, 0};
          ::setrlimit(RLIMIT_CORE, &no_core);
          ::close(ready[0]);
          g_ready_fd = ready[1];
          TSaveFolder folder;
          if (open_folder && !folder.Open(FromUtf8(tmp.string()))) ::_exit(5);
          SetSaveHookForTesting(SignalReadyAndWait);
          try {
            SaveFileReplacing(FromUtf8(tmp / "Unit.pas"), std::string(1 << 20, 'u'));
          } catch (...) {
          }
          ::_exit(4);  // the hook never returns: reaching here is a failure
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not reach the save";
        ::close(ready[0]);
        // The half-written temporary file is there now ...
        EXPECT_EQ(tmp.Entries().size(), unnamed ? 1u : 2u);
        ASSERT_EQ(::kill(child, signal_number), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        // ... and gone with the program; the earlier unit is untouched.
        EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"Unit.pas"});
        EXPECT_EQ(test::ReadFile(tmp / "Unit.pas"), "earlier unit\n");
      }
    }
  });
}

// Beyond the file-size limit (ulimit -f) a save fails like one on a full
// disk: an error, no temporary file left, the earlier file as it was, and
// the program goes on.
TEST(SafeSaveTest, FileSizeLimitFailsTheSaveInsteadOfEndingTheProgram) {
  BothWaysOfSaving([](bool) {
    test::TempFolder tmp;
    test::WriteFile(tmp / "Unit.pas", "earlier unit\n");
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(result[0]);
      ::signal(SIGXFSZ, SIG_DFL);
      const struct rlimit limit {64 * 1024, 64 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string message = "no error";
      try {
        SaveFileReplacing(FromUtf8(tmp / "Unit.pas"), std::string(1 << 20, 'u'));
      } catch (const EFCreateError& error) {
        message = ToUtf8(error.Message());
      }
      if (::write(result[1], message.data(), message.size()) != static_cast<ssize_t>(message.size())) ::_exit(3);
      ::_exit(0);
    }
    ::close(result[1]);
    char buffer[4096];
    const ssize_t got = ::read(result[0], buffer, sizeof buffer);
    ::close(result[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0),
              "Datei \"" + (tmp / "Unit.pas") + "\" kann nicht erstellt werden. File too large");
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"Unit.pas"});
    EXPECT_EQ(test::ReadFile(tmp / "Unit.pas"), "earlier unit\n");
  });
}

TEST(SafeSaveTest, ReplacesTheFileOrLeavesItAsItWas) {
  BothWaysOfSaving([](bool) {
    test::TempFolder tmp;
    test::WriteFile(tmp / "Unit.pas", "earlier unit\n");
    SaveFileReplacing(FromUtf8(tmp / "Unit.pas"), "new unit\n");
    EXPECT_EQ(test::ReadFile(tmp / "Unit.pas"), "new unit\n");

    // The name is given a new file, as a rename over it gives: another link to
    // the earlier file, or the file a symbolic link of that name points at,
    // keeps its bytes; nothing but the saved files is left in the folder.
    fs::create_hard_link(tmp.path() / "Unit.pas", tmp.path() / "Linked.txt");
    SaveFileReplacing(FromUtf8(tmp / "Unit.pas"), "newer unit\n");
    EXPECT_EQ(test::ReadFile(tmp / "Unit.pas"), "newer unit\n");
    EXPECT_EQ(test::ReadFile(tmp / "Linked.txt"), "new unit\n");
    fs::create_symlink("Linked.txt", tmp.path() / "Pointer.pas");
    SaveFileReplacing(FromUtf8(tmp / "Pointer.pas"), "unit by a link's name\n");
    EXPECT_FALSE(fs::is_symlink(tmp.path() / "Pointer.pas"));
    EXPECT_EQ(test::ReadFile(tmp / "Pointer.pas"), "unit by a link's name\n");
    EXPECT_EQ(test::ReadFile(tmp / "Linked.txt"), "new unit\n");
    EXPECT_EQ(tmp.Entries(), (std::vector<std::string>{"Linked.txt", "Pointer.pas", "Unit.pas"}));
    fs::remove(tmp.path() / "Linked.txt");
    fs::remove(tmp.path() / "Pointer.pas");

    // A folder in the way of the target: the rename fails, nothing is left over.
    fs::create_directory(tmp.path() / "Folder.pas");
    test::WriteFile(tmp / "Folder.pas/keep", "x");
    try {
      SaveFileReplacing(FromUtf8(tmp / "Folder.pas"), "unit\n");
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
      EXPECT_EQ(ToUtf8(error.Message()),
                "Datei \"" + (tmp / "Folder.pas") + "\" kann nicht erstellt werden. Is a directory");
    }
    EXPECT_EQ(tmp.Entries(), (std::vector<std::string>{"Folder.pas", "Unit.pas"}));
  });
}

// A process made by fork after a save saves its own files: the unnamed
// file it writes is linked from its own descriptors, not its parent's.
TEST(SafeSaveTest, AChildMadeByForkSavesItsOwnFile) {
  test::TempFolder tmp;
  SaveFileReplacing(FromUtf8(tmp / "Parent.pas"), "parent\n");
  // Held open in the parent under the number the child's file is likely to get.
  TPendingSave parent_pending(FromUtf8(tmp / "Pending.pas"), "pending\n");
  EXPECT_EQ(ExitStatusOfChild([&] { SaveFileReplacing(FromUtf8(tmp / "Child.pas"), "child\n"); }), 0);
  parent_pending.Commit();
  EXPECT_EQ(test::ReadFile(tmp / "Child.pas"), "child\n");
  EXPECT_EQ(test::ReadFile(tmp / "Pending.pas"), "pending\n");
  EXPECT_EQ(tmp.Entries(), (std::vector<std::string>{"Child.pas", "Parent.pas", "Pending.pas"}));
}

// Unnamed files hold a descriptor each until committed: within a quarter of
// the process's limit; the saves beyond it take named temporary files, and
// every save still lands.
TEST(SafeSaveTest, PendingSavesStayWithinTheDescriptorLimit) {
  test::TempFolder tmp;
  EXPECT_EQ(ExitStatusOfChild([&] {
              const struct rlimit limit {64, 64};
              if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
              std::vector<TPendingSave> pending;
              for (int i = 0; i < 100; ++i)
                pending.emplace_back(FromUtf8(tmp / ("U" + std::to_string(i) + ".pas")), std::to_string(i));
              for (TPendingSave& save : pending) save.Commit();
            }),
            0);
  const std::vector<std::string> entries = tmp.Entries();
  EXPECT_EQ(entries.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(test::ReadFile(tmp / ("U" + std::to_string(i) + ".pas")), std::to_string(i));
}

// A file made part by part: the parts land in order; a failure of the maker
// half way removes the temporary file, leaves the earlier file as it was and
// reaches the caller as it was raised.
TEST(SafeSaveTest, AFileMadePartByPartIsSavedWholeOrNotAtAll) {
  BothWaysOfSaving([](bool) {
    test::TempFolder tmp;
    const std::u16string path = FromUtf8(tmp / "Unit.pas");
    SaveFileReplacing(path, [](const TByteWriter& write) {
      write("unit ");
      write("");
      write(std::string(100000, 'x'));
      write(";\n");
    });
    EXPECT_EQ(test::ReadFile(tmp / "Unit.pas"), "unit " + std::string(100000, 'x') + ";\n");

    try {
      SaveFileReplacing(path, [](const TByteWriter& write) {
        write("half a unit");
        throw EOutOfMemory(u"Out of memory");
      });
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& error) {
      EXPECT_EQ(ToUtf8(error.Message()), "Out of memory");
    }
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"Unit.pas"});
    EXPECT_EQ(test::ReadFile(tmp / "Unit.pas"), "unit " + std::string(100000, 'x') + ";\n");
  });
}

// A folder held open is saved into through its descriptor: a save by the
// folder's old path still reaches it after it was renamed, pending saves and
// their commits included, and messages still name the path as given. Closed,
// the folder is saved into by path again.
TEST(SafeSaveTest, SavesIntoAFolderHeldOpenGoByItsDescriptor) {
  BothWaysOfSaving([](bool) {
    test::TempFolder tmp;
    fs::create_directory(tmp.path() / "out");
    const std::u16string out = FromUtf8(tmp / "out");
    {
      TSaveFolder folder;
      ASSERT_TRUE(folder.Open(out));
      TPendingSave pending(out + u"/Pending.pas", "pending\n");
      fs::rename(tmp.path() / "out", tmp.path() / "moved");
      SaveFileReplacing(out + u"/Unit.pas", "unit\n");
      pending.Commit();
      EXPECT_EQ(tmp.Entries(tmp.path() / "moved"), (std::vector<std::string>{"Pending.pas", "Unit.pas"}));
      EXPECT_EQ(test::ReadFile(tmp.path() / "moved" / "Unit.pas"), "unit\n");
      EXPECT_EQ(test::ReadFile(tmp.path() / "moved" / "Pending.pas"), "pending\n");
      // Only files right in the folder: a path through a subfolder of the
      // same name goes by path, and fails, since "out" is gone.
      try {
        SaveFileReplacing(out + u"/sub/Unit.pas", "unit\n");
        ADD_FAILURE() << "no error";
      } catch (const EFCreateError& error) {
        EXPECT_EQ(ToUtf8(error.Message()),
                  "Datei \"" + (tmp / "out/sub/Unit.pas") + "\" kann nicht erstellt werden. No such file or directory");
      }
      // A folder in the way of the target: the message names the whole path.
      fs::create_directory(tmp.path() / "moved" / "Folder.pas");
      try {
        SaveFileReplacing(out + u"/Folder.pas", "unit\n");
        ADD_FAILURE() << "no error";
      } catch (const EFCreateError& error) {
        EXPECT_EQ(ToUtf8(error.Message()),
                  "Datei \"" + (tmp / "out/Folder.pas") + "\" kann nicht erstellt werden. Is a directory");
      }
      EXPECT_EQ(tmp.Entries(tmp.path() / "moved"), (std::vector<std::string>{"Folder.pas", "Pending.pas", "Unit.pas"}));
    }
    // Closed: the path again, which names no folder now.
    EXPECT_THROW(SaveFileReplacing(out + u"/Late.pas", "unit\n"), EFCreateError);
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"moved"});
  });
}

// Saves that may wait (units written ahead by worker threads) stop short of
// taking every cleanup slot, so a save that cannot wait still gets one: a
// signal then removes every temporary file, the waiting ones included.
TEST(SafeSaveTest, PendingSavesLeaveRoomForTheCleanup) {
  test::TempFolder tmp;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The signals stay as this process has them: at their default, or with
    // the cleanup that an earlier save in this process installed.
    ::close(ready[0]);
    g_ready_fd = ready[1];
    // Unnamed files take no slot; the slots are what this is about.
    SetUnnamedFilesForTesting(false);
    std::vector<TPendingSave> pending;
    for (int i = 0; i < 100; ++i) {
      const std::string unit = tmp / ("U" + std::to_string(i) + ".pas");
      std::optional<TPendingSave> save = TPendingSave::TryStart(FromUtf8(unit), "u");
      if (save) pending.push_back(std::move(*save));
    }
    const char count = static_cast<char>(pending.size());
    if (::write(g_ready_fd, &count, 1) != 1) ::_exit(3);
    SetSaveHookForTesting(SignalReadyAndWait);
    try {
      SaveFileReplacing(FromUtf8(tmp / "Last.pas"), std::string(1 << 16, 'u'));
    } catch (...) {
    }
    ::_exit(4);
  }
  ::close(ready[1]);
  char count = 0;
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &count, 1), 1);
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not reach the save";
  ::close(ready[0]);
  EXPECT_GT(count, 0);
  EXPECT_LT(count, 100);
  EXPECT_EQ(tmp.Entries().size(), static_cast<std::size_t>(count) + 1);
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillon
