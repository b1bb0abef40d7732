#pragma once
// Runs the quillon binary on a damaged input and measures what the run cost:
// how it ended and its peak resident memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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
// reports its peak. Without /usr/bin/time the figure from wait4 is used,
// which can only read high.
inline MeasuredRun RunMeasured(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd) {
  static const std::string kTime = "/usr/bin/time";
  const bool use_time = ::access(kTime.c_str(), X_OK) == 0;
  char out_name[] = "/tmp/quillon-reg-out-XXXXXX";
  char err_name[] = "/tmp/quillon-reg-err-XXXXXX";
  char peak_name[] = "/tmp/quillon-reg-peak-XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  const int err_fd = ::mkstemp(err_name);
  const int peak_fd = ::mkstemp(peak_name);
  MeasuredRun result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    // In the sanitizer build, freed memory waits in a quarantine of up to
    // 256 MiB before reuse; that is the checker's memory, not the program's.
    std::string asan_options = "quarantine_size_mb=16";
    if (const char* given = std::getenv("ASAN_OPTIONS")) asan_options = std::string(given) + ":" + asan_options;
    ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    std::vector<std::string> words;
    if (use_time) words = {kTime, "-q", "-f", "%M", "-o", peak_name};
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  struct rusage usage {};
  ::wait4(pid, &wstatus, 0, &usage);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.peak_rss_kib = usage.ru_maxrss;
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
  ::lseek(out_fd, 0, SEEK_SET);
  ::lseek(err_fd, 0, SEEK_SET);
  result.out = ReadAll(out_fd);
  result.err = ReadAll(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  ::close(peak_fd);
  ::unlink(out_name);
  ::unlink(err_name);
  ::unlink(peak_name);
  return result;
}

}  // namespace quillon::test
