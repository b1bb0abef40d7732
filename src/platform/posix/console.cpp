/*
 * Standard output and standard error are written here by their descriptors, 1 and 2, whole or as
 * gathered parts, retrying each call that a signal interrupts and resuming after a partial write.
 * GuardStandardStreams is meant to run before anything else opens a file, so that descriptors 0 to
 * 2 are held by something.
 */
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quillon::platform {

namespace {
int Descriptor(TStandardStream stream) { return stream == TStandardStream::Output ? 1 : 2; }
}  // namespace

// A descriptor among 0 to 2 that is closed is refilled with /dev/null; otherwise the next file
// opened would take that number and output meant for the stream would land in it. Only a closed
// standard output is reported.
TSystemError GuardStandardStreams() {
  TSystemError closed_output;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == 1) closed_output = TSystemError::BadHandle();
    const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open gives the lowest free number, so usually the closed one itself, with nothing to move.
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
  return closed_output;
}

bool IsTerminal(TStandardStream stream) { return ::isatty(Descriptor(stream)) != 0; }

bool StandardErrorIsStandardOutput() {
  struct stat out {};
  struct stat err {};
  if (::fstat(1, &out) != 0 || ::fstat(2, &err) != 0) return false;
  // The same device and inode means both reach one file, pipe or terminal, as under 2>&1.
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

TSystemError WriteAll(TStandardStream stream, const char* data, std::size_t size) {
  const int fd = Descriptor(stream);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return TSystemError::Last();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Parts are cleared only once all are written; on an error they stay as they were.
TSystemError WriteAllParts(TStandardStream stream, std::vector<TBytePart>& parts) {
  const int fd = Descriptor(stream);
  std::vector<iovec> vectors;
  vectors.reserve(parts.size());
  for (const TBytePart& part : parts) vectors.push_back(iovec{const_cast<char*>(part.Data), part.Size});
  std::size_t first = 0;
  while (first < vectors.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd, vectors.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return TSystemError::Last();
    }
    // Past what was written, which may end inside a part.
    auto written = static_cast<std::size_t>(n);
    while (first < vectors.size() && written >= vectors[first].iov_len) written -= vectors[first++].iov_len;
    // For example, parts of 5 and 3 bytes with 6 written: the first is dropped and the second
    // resumes 1 byte in, with 2 left.
    if (written > 0) {
      vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + written;
      vectors[first].iov_len -= written;
    }
  }
  parts.clear();
  return {};
}

}  // namespace quillon::platform
