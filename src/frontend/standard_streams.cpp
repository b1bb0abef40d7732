#include "frontend/standard_streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/console.h"
#include "support/text.h"

namespace quillon {

namespace {
int g_closed_output_error = 0;
}

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == 1) g_closed_output_error = EBADF;
    const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

bool StandardOutputFailed(bool AWroteOutput) {
  // A failed write is reported by the console itself, when it happens.
  if (Console().Failed()) return true;
  // A closed standard output was replaced by /dev/null at start-up, so the
  // console's writes went through: told here instead.
  if (!AWroteOutput || g_closed_output_error == 0) return false;
  ErrorLine(u"quillon: standard output: " + FromUtf8(std::strerror(g_closed_output_error)));
  return true;
}

bool StandardErrorIsStandardOutput() {
  struct stat out {};
  struct stat err {};
  if (::fstat(1, &out) != 0 || ::fstat(2, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool StandardErrorIsTerminal() { return ::isatty(2) != 0; }

}  // namespace quillon
