#pragma once
// Runs the quillon binary the way a user does and collects what it prints.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon::test {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

inline std::string ReadAll(int fd) {
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

// A resource limit set in the child before the program starts (setrlimit).
struct ResourceLimit {
  int resource;
  rlim_t value;
};

// Starts `program` with `args` in `cwd`, its standard output and standard
// error on `out_fd` and `err_fd`; the caller waits for it. `wrapper` words,
// when given, run in front of the program (a measuring tool); `environment`
// entries ("NAME=value") are set in the child, and `limits` too.
inline pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, int out_fd, int err_fd,
                          const std::vector<std::string>& wrapper = {},
                          const std::vector<std::string>& environment = {},
                          const std::vector<ResourceLimit>& limits = {}) {
  // Everything the child needs is made before fork: a child of a program
  // with threads may only make async-signal-safe calls.
  std::vector<char*> argv;
  for (const auto& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    for (const ResourceLimit& limit : limits) {
      const struct rlimit value {limit.value, limit.value};
      if (::setrlimit(limit.resource, &value) != 0) ::_exit(127);
    }
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Runs `program` with `args` in `cwd` (the rest as StartProcess takes it).
// Standard output and standard error go to temporary files, so neither can
// block the other.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& cwd,
                                const std::vector<std::string>& wrapper = {},
                                const std::vector<std::string>& environment = {},
                                const std::vector<ResourceLimit>& limits = {}) {
  char out_name[] = "/tmp/quillon-out-XXXXXX";
  char err_name[] = "/tmp/quillon-err-XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  const int err_fd = ::mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot make the files for the program's output");
  ProcessResult result;
  const pid_t pid = StartProcess(program, args, cwd, out_fd, err_fd, wrapper, environment, limits);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  ::lseek(out_fd, 0, SEEK_SET);
  ::lseek(err_fd, 0, SEEK_SET);
  result.out = ReadAll(out_fd);
  result.err = ReadAll(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  ::unlink(out_name);
  ::unlink(err_name);
  return result;
}

}  // namespace quillon::test
