/*
 * An anonymous temporary file that is written only at its end and read back at any offset. handle_
 * holds the descriptor, or -1 when there is none; size_ counts the bytes appended and is where the
 * next write goes. pwrite and pread take explicit offsets, so the descriptor's file position is
 * never used. A move hands the descriptor over and leaves -1 behind, so only one object closes it.
 */
#include "platform/scratch_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace quillon::platform {

namespace {

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// $TMPDIR, else /tmp, as the C library's own temporary files go.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

TScratchFile::~TScratchFile() {
  if (handle_ >= 0) ::close(Descriptor(handle_));
}

TScratchFile::TScratchFile(TScratchFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

TScratchFile& TScratchFile::operator=(TScratchFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(Descriptor(handle_));
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
  }
  return *this;
}

std::unique_ptr<TScratchFile> TScratchFile::Create(TSystemError& error) {
  const std::string folder = TemporaryFolder();
  // Without a name from the start where the file system allows it; a
  // named file removed at once elsewhere.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // O_TMPFILE fails where the kernel or file system lacks it. mkostemp then makes a file of a
  // fresh name exclusively, and the unlink below removes the name while the open descriptor keeps
  // the file alive.
  if (fd < 0) {
    std::string name = folder + "/.quillon-scratch-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      error = TSystemError::Last();
      return nullptr;
    }
    ::unlink(name.c_str());
  }
  std::unique_ptr<TScratchFile> file(new TScratchFile());
  file->handle_ = fd;
  return file;
}

TSystemError TScratchFile::Append(const char* data, std::size_t size) {
  while (size > 0) {
    // Writing at size_ puts the bytes after everything appended so far. A short write loops for
    // the rest, and EINTR retries.
    const ssize_t n = ::pwrite(Descriptor(handle_), data, size, static_cast<off_t>(size_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return TSystemError::Last();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    size_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

TSystemError TScratchFile::ReadAt(std::uint64_t offset, char* out, std::size_t size) const {
  while (size > 0) {
    const ssize_t n = ::pread(Descriptor(handle_), out, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return TSystemError::Last();
    }
    // pread returns 0 at the file's end, so a range reaching past what was appended fails with EIO
    // rather than looping forever.
    if (n == 0) return TSystemError::FromCode(EIO);  // shorter than what was appended
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace quillon::platform
