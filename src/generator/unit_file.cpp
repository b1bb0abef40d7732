#include "generator/unit_file.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "support/errors.h"
#include "support/paths.h"
#include "support/text.h"

namespace quillon {

namespace {

[[noreturn]] void RaiseCreateError(const std::u16string& path, int error) {
  throw MakeCreateError(ExpandFileName(path), error);
}

// Closes the descriptor and removes the temporary file unless released.
class TTemporaryFile {
 public:
  TTemporaryFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~TTemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Closes the file; false (errno set) when the data may not have been stored.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Keep() { name_.clear(); }

 private:
  int fd_;
  std::string name_;
};

}  // namespace

void SaveFileReplacing(const std::u16string& path, std::string_view bytes) {
  const std::string target = ToNativeBytes(path);
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);

  // A short name of our own in the target folder, so that the rename stays
  // within one file system and a long unit name cannot make it too long.
  static std::uint64_t counter = 0;
  static const std::string pid = std::to_string(::getpid());
  const std::string prefix = folder + ".quillon-" + pid + "-";
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = prefix + std::to_string(++counter) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) RaiseCreateError(path, errno);
  }
  TTemporaryFile file(fd, std::move(temporary));

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(file.fd(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseCreateError(path, errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (!file.Close()) RaiseCreateError(path, errno);
  if (::rename(file.name().c_str(), target.c_str()) != 0) RaiseCreateError(path, errno);
  file.Keep();
}

}  // namespace quillon
