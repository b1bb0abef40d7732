/*
 * TFile holds a POSIX descriptor, or -1 when closed, with the size and regular-file flag taken by
 * fstat when it was opened. OpenForReading blocks as usual and refuses folders. OpenWithoutWaiting
 * also opens FIFOs and devices. ReadAt and ReadNext retry reads that a signal interrupts. A move
 * hands the descriptor over and leaves the source closed, so only one TFile closes it.
 */
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/utf8.h"

namespace quillon::platform {

namespace {
int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

TFile::~TFile() { Close(); }

TFile::TFile(TFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_), regular_(other.regular_) {}

TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
    regular_ = other.regular_;
  }
  return *this;
}

// A failure leaves the file closed and the reason in `error`.
TFile TFile::OpenForReading(std::u16string_view path, TSystemError& error) {
  TFile file;
  const int fd = ::open(ToNativeBytes(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = TSystemError::Last();
    return file;
  }
  file.handle_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) error = TSystemError::Last();
  else if (S_ISDIR(st.st_mode)) error = TSystemError::FromCode(EISDIR);
  if (error) {
    file.Close();
    return file;
  }
  file.size_ = st.st_size;
  file.regular_ = S_ISREG(st.st_mode);
  return file;
}

TFile TFile::OpenWithoutWaiting(std::u16string_view path, TSystemError& error) {
  TFile file;
  // O_NONBLOCK: opening a FIFO would wait for a writer, and a device may
  // wait for its line.
  const int fd = ::open(ToNativeBytes(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = TSystemError::Last();
    return file;
  }
  file.handle_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = TSystemError::Last();
    file.Close();
    return file;
  }
  file.size_ = st.st_size;
  file.regular_ = S_ISREG(st.st_mode);
  // A regular file is read as any other.
  if (file.regular_) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      error = TSystemError::Last();
      file.Close();
    }
  }
  return file;
}

bool TFile::IsOpen() const { return handle_ >= 0; }

// pread leaves the file position alone; it gives the bytes read, possibly fewer than asked, 0 at
// the end and -1 on failure.
std::int64_t TFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count, TSystemError& error) {
  for (;;) {
    const ssize_t got = ::pread(Descriptor(handle_), buffer, count, offset);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = TSystemError::Last();
    return -1;
  }
}

std::int64_t TFile::ReadNext(void* buffer, std::size_t count, TSystemError& error) {
  for (;;) {
    const ssize_t got = ::read(Descriptor(handle_), buffer, count);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = TSystemError::Last();
    return -1;
  }
}

void TFile::Close() {
  // The handle is set to -1 before closing, so a second Close, from the destructor too, does
  // nothing.
  if (handle_ >= 0) ::close(Descriptor(std::exchange(handle_, -1)));
}

}  // namespace quillon::platform
