#pragma once
// Runs the quillon binary on a damaged input and measures what the run cost:
// how it ended and its peak resident memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "process_runner.h"

namespace quillon::test {

// The bar every damaged input has to stay under, zip bombs included.
inline constexpr long kPeakMemoryLimitKiB = 256 * 1024;

struct MeasuredRun {
  int status = -1;      // exit status; -1 when the process died of a signal
  int signal = 0;       // the signal that ended it, if one did
  long peak_rss_kib = 0;
  std::string out;
  std::string err;
};

// Like RunProcess, but learns the child's peak resident memory. Linux keeps,
// in a child's peak, the size the forked copy of this test process had when
// it called exec; so GNU time (a small process) starts the program and
// reports its peak. Without /usr/bin/time no figure is taken (0).
inline MeasuredRun RunMeasured(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd) {
  static const std::string kTime = "/usr/bin/time";
  const bool use_time = ::access(kTime.c_str(), X_OK) == 0;
  char peak_name[] = "/tmp/quillon-reg-peak-XXXXXX";
  const int peak_fd = ::mkstemp(peak_name);
  if (peak_fd < 0) throw std::runtime_error("cannot make the file for the peak figure");
  // In the sanitizer build, freed memory waits in a quarantine of up to
  // 256 MiB before reuse; that is the checker's memory, not the program's.
  std::string asan_options = "ASAN_OPTIONS=quarantine_size_mb=16";
  if (const char* given = std::getenv("ASAN_OPTIONS")) asan_options += std::string(":") + given;
  std::vector<std::string> wrapper;
  if (use_time) wrapper = {kTime, "-q", "-f", "%M", "-o", peak_name};
  const ProcessResult run = RunProcess(program, args, cwd, wrapper, {asan_options});

  MeasuredRun result;
  result.status = run.status;
  result.signal = run.signal;
  result.out = run.out;
  result.err = run.err;
  if (use_time) {
    // GNU time exits with 128 + the signal that ended the program.
    if (result.status > 128) {
      result.signal = result.status - 128;
      result.status = -1;
    }
    const std::string peak = ReadAll(peak_fd);
    const std::size_t line = peak.find_last_not_of(" \n", std::string::npos);
    const std::size_t begin = line == std::string::npos ? std::string::npos : peak.find_last_of('\n', line);
    result.peak_rss_kib = line == std::string::npos
                              ? 0
                              : std::strtol(peak.c_str() + (begin == std::string::npos ? 0 : begin + 1), nullptr, 10);
  }
  ::close(peak_fd);
  ::unlink(peak_name);
  return result;
}

// The run ended on its own, not by a signal, and stayed under the memory bar
// (where a figure could be taken at all).
inline void ExpectBounded(const MeasuredRun& run) {
  EXPECT_EQ(run.signal, 0);
  EXPECT_LT(run.peak_rss_kib, kPeakMemoryLimitKiB);
  if (::access("/usr/bin/time", X_OK) == 0) {
    EXPECT_GT(run.peak_rss_kib, 0);  // measured at all
  }
}

}  // namespace quillon::test
