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
  if (!AWroteOutput) return false;
  // The console does not keep the result of its writes; asking the
  // descriptor with an empty write finds a closed output and a full device
  // (`> /dev/full`), which is what users meet.
  int error = g_closed_output_error;
  if (error == 0 && ::write(1, "", 0) < 0) error = errno;
  if (error == 0) return false;
  ErrorLine(u"quillon: standard output: " + FromUtf8(std::strerror(error)));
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
