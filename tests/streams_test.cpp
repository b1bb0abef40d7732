// Input that can be read only once (pipes, devices) is read whole into memory
// up to a cap: never more than the cap is held, also by a device that never
// ends.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "regression_support.h"
#include "support/streams.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Feeds `size` bytes of 'x' into a pipe on a thread; the read end is returned.
struct PipeFeed {
  int read_fd = -1;
  std::thread writer;
  explicit PipeFeed(std::size_t size) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    read_fd = fds[0];
    writer = std::thread([fd = fds[1], size] {
      // A reader that stops early makes the write fail with EPIPE; the
      // signal, blocked, goes to this thread alone and ends with it.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      const std::string chunk(64 * 1024, 'x');
      for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, chunk.data(), std::min(chunk.size(), size - done));
        if (n <= 0) break;  // the reader stopped
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  ~PipeFeed() {
    ::close(read_fd);
    writer.join();
  }
};

// A file of the platform's, for the read end of a pipe (or any path).
platform::TFile OpenPath(const std::string& path) {
  platform::TSystemError error;
  platform::TFile file = platform::TFile::OpenForReading(FromUtf8(path), error);
  EXPECT_FALSE(error) << path;
  return file;
}

TEST(ReadWholeFile, TakesUpToTheCapAndRefusesOneByteMore) {
  // A cap that is no power of two, so that the last growth step is not a doubling.
  constexpr std::uint64_t kCap = 3 * 1024 * 1024 + 12345;
  const struct {
    std::uint64_t size;
    bool too_large;
  } rows[] = {{0, false}, {1, false}, {64 * 1024, false}, {kCap, false}, {kCap + 1, true}, {2 * kCap, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    PipeFeed feed(row.size);
    platform::TFile pipe = OpenPath("/dev/fd/" + std::to_string(feed.read_fd));
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeFile(pipe, kCap, bytes),
              row.too_large ? platform::TSystemError::FileTooLarge() : platform::TSystemError());
    EXPECT_LE(bytes.capacity(), kCap + 1);
    if (!row.too_large) {
      EXPECT_EQ(bytes.size(), row.size);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(row.size, 'x'));
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_ASAN 1
#endif
#endif

long PeakResidentKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A device that never ends: the memory it costs is the cap, not twice the cap
// as when the last growth copied a full block into one twice its size.
TEST(ReadWholeFile, ADeviceThatNeverEndsCostsNoMoreThanTheCap) {
#ifdef QUILLON_ASAN
  GTEST_SKIP() << "freed blocks stay in the sanitizer's quarantine";
#endif
  constexpr std::uint64_t kCap = 40 << 20;
  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  // In a child of its own, whose peak starts at what it holds when forked.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const long before = PeakResidentKiB();
    platform::TFile zero = OpenPath("/dev/zero");
    std::vector<std::uint8_t> bytes;
    const long values[2] = {ReadWholeFile(zero, kCap, bytes).Code(), PeakResidentKiB() - before};
    if (::write(result[1], values, sizeof values) != sizeof values) ::_exit(3);
    ::_exit(0);
  }
  ::close(result[1]);
  long values[2] = {-1, -1};
  ASSERT_EQ(::read(result[0], values, sizeof values), static_cast<ssize_t>(sizeof values));
  ::close(result[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(values[0], platform::TSystemError::FileTooLarge().Code());
  EXPECT_LT(values[1], static_cast<long>(kCap / 1024) + 4 * 1024) << "peak grew by " << values[1] << " KiB";
}

// As a user runs it: a class file name that is a device.
TEST(ReadWholeFile, ClassFileFromADeviceIsRefusedAtTheCap) {
  const test::TempFolder tmp("device");
  fs::create_symlink("/dev/zero", tmp.path() / "Zero.class");
  const test::MeasuredRun r = test::RunMeasured(QUILLON_BINARY, {"-q", "Zero.class"}, tmp.string());
  test::ExpectBounded(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "!Error: EFOpenError: Datei " + (tmp / "Zero.class") +
                       " kann nicht geöffnet werden. File too large\n");
  // The cap and the program's own: its allocator takes memory in huge pages
  // where the system gives them, some 20 MiB more than the bytes in use
  // here. A second copy of the cap (a block that doubled past it) would be
  // far more.
  EXPECT_LT(r.peak_rss_kib, kMaxUnseekableInput / 1024 + 40 * 1024);
}

}  // namespace
}  // namespace quillon
