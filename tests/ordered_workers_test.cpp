#include "support/ordered_workers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillon {
namespace {

// Jobs that finish in reverse order of submission still come back in order,
// the window bounds how many are out at once, and zero workers run inline.
TEST(OrderedWorkers, ResultsInSubmissionOrderWithinTheWindow) {
  for (unsigned workers : {0u, 1u, 2u, 4u}) {
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};
    std::vector<int> taken;
    int submitted = 0;
    {
      OrderedWorkers<int, int> pool(
          workers, 3,
          [&](int& job) {
            const int now = ++running;
            for (int seen = most_running; now > seen && !most_running.compare_exchange_weak(seen, now);) {
            }
            // Early jobs take longest, so later ones finish first.
            std::this_thread::sleep_for(std::chrono::microseconds(job < 8 ? 400 - job * 40 : 10));
            --running;
            return job * 10;
          },
          [&](int& result) {
            // Never more than the window between submitting and taking.
            EXPECT_LE(submitted - static_cast<int>(taken.size()), 3);
            taken.push_back(result);
          });
      for (int i = 0; i < 40; ++i) {
        ++submitted;
        pool.Submit(i);
      }
      pool.Finish();
    }
    ASSERT_EQ(taken.size(), 40u) << workers;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(taken[i], i * 10) << workers;
    EXPECT_LE(most_running.load(), workers == 0 ? 1 : static_cast<int>(workers));
  }
}

// A slow first job holds back every result after it; those waiting are
// bounded by their weight, not only by the window, so that a few heavy ones
// cannot pile up behind it.
TEST(OrderedWorkers, ResultsWaitingBehindASlowOneAreBoundedByWeight) {
  std::atomic<int> alive{0};  // results made and not yet taken
  std::atomic<int> most_alive{0};
  int taken = 0;
  {
    OrderedWorkers<int, int> pool(
        2, 100,
        [&](int& job) {
          if (job == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
          const int now = ++alive;
          for (int seen = most_alive; now > seen && !most_alive.compare_exchange_weak(seen, now);) {
          }
          return job;
        },
        [&](int&) {
          --alive;
          ++taken;
        },
        25, [](const int&) { return std::size_t{10}; });
    for (int i = 0; i < 60; ++i) pool.Submit(i);
    pool.Finish();
  }
  EXPECT_EQ(taken, 60);
  // Three weigh past 25; the two workers may each finish one more meanwhile.
  EXPECT_LE(most_alive.load(), 5);
}

// A job that throws fails where its result would be taken, after every
// earlier result; nothing after it is taken.
TEST(OrderedWorkers, FailureSurfacesInOrder) {
  for (unsigned workers : {0u, 2u}) {
    std::vector<int> taken;
    OrderedWorkers<int, int> pool(
        workers, 4,
        [](int& job) {
          if (job == 5) throw std::runtime_error("job 5");
          return job;
        },
        [&](int& result) { taken.push_back(result); });
    bool failed = false;
    try {
      for (int i = 0; i < 20; ++i) pool.Submit(i);
      pool.Finish();
    } catch (const std::runtime_error&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4})) << workers;
  }
}

// Workers start only as jobs need them; when the process may start no thread
// at all, every job runs on the submitting thread, still in order.
TEST(OrderedWorkers, ThreadsThatCannotStartLeaveFewerWorkers) {
  {
    OrderedWorkers<int, int> pool(64, 4, [](int& job) { return job; }, [](int&) {});
    pool.Submit(1);
    pool.Finish();
    EXPECT_LE(pool.Workers(), 1u);
  }
  // In a child that may not start a thread: as root, first become a user
  // whom the process limit binds.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
    const struct rlimit none = {0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(3);
    std::vector<int> taken;
    OrderedWorkers<int, int> pool(4, 8, [](int& job) { return job * 2; }, [&](int& result) { taken.push_back(result); });
    for (int i = 0; i < 50; ++i) pool.Submit(i);
    pool.Finish();
    bool in_order = taken.size() == 50;
    for (int i = 0; in_order && i < 50; ++i) in_order = taken[i] == i * 2;
    ::_exit(!in_order ? 1 : pool.Workers() != 0 ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: results out of order, 2: a thread started, 3: no limit set";
}

}  // namespace
}  // namespace quillon
