#include "support/console.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

#include "support/escape.h"
#include "support/text.h"

namespace quillon {

namespace {
// What a pipe takes in one write. A larger block would only touch more fresh
// memory, which costs a run of one class more than the writes it saves.
constexpr std::size_t kBufferSize = 64 * 1024;
// An owned text shorter than this is copied: that costs less than a piece.
constexpr std::size_t kOwnedAtLeast = 4 * 1024;

// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes the parts in order; returns 0, or the errno of the write that failed.
int WriteAllParts(int fd, std::vector<iovec>& parts) {
  std::size_t first = 0;
  while (first < parts.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd, parts.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Past what was written, which may end inside a part.
    auto written = static_cast<std::size_t>(n);
    while (first < parts.size() && written >= parts[first].iov_len) written -= parts[first++].iov_len;
    if (written > 0) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + written;
      parts[first].iov_len -= written;
    }
  }
  return 0;
}

}  // namespace

ConsoleOutput::ConsoleOutput()
    : buffer_(new char[kBufferSize]), interactive_(::isatty(1) != 0) {}

ConsoleOutput& ConsoleOutput::Instance() {
  static ConsoleOutput* instance = new ConsoleOutput();  // outlives static destructors
  return *instance;
}

void ConsoleOutput::Append(std::u16string_view text, bool escape, bool line_end) {
  const std::size_t worst = text.size() * 3 + 1;
  if (used_ + worst > kBufferSize) {
    Flush();
    if (worst > kBufferSize) {  // a line longer than the whole buffer goes out on its own
      std::string big(worst, '\0');
      char* end = EncodeUtf8(big.data(), text, escape);
      if (line_end) *end++ = '\n';
      WriteOut(big.data(), static_cast<std::size_t>(end - big.data()));
      return;
    }
  }
  char* end = EncodeUtf8(buffer_.get() + used_, text, escape);
  if (line_end) *end++ = '\n';
  used_ = static_cast<std::size_t>(end - buffer_.get());
  if (interactive_) Flush();
}

void ConsoleOutput::WriteUtf8(std::string_view bytes) {
  if (used_ + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() > kBufferSize) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  if (interactive_) Flush();
}

void ConsoleOutput::WriteUtf8Owned(std::string bytes) {
  if (bytes.size() < kOwnedAtLeast || interactive_) {
    WriteUtf8(bytes);
    return;
  }
  PieceBuffered();
  pieces_.push_back(TPiece{true, owned_.size(), bytes.size()});
  owned_bytes_ += bytes.size();
  owned_.push_back(std::move(bytes));
  if (owned_bytes_ + used_ >= kBufferSize) Flush();
}

void ConsoleOutput::Flush() {
  if (!pieces_.empty()) {
    WriteOutPieces();
    return;
  }
  if (used_ == 0) return;
  WriteOut(buffer_.get(), used_);
  used_ = 0;
}

void ConsoleOutput::PieceBuffered() {
  if (used_ > buffer_pieced_) pieces_.push_back(TPiece{false, buffer_pieced_, used_ - buffer_pieced_});
  buffer_pieced_ = used_;
}

void ConsoleOutput::WriteOutPieces() {
  PieceBuffered();
  if (!failed_) {
    std::vector<iovec> parts;
    parts.reserve(pieces_.size());
    for (const TPiece& piece : pieces_) {
      char* data = piece.Owned ? owned_[piece.Begin].data() : buffer_.get() + piece.Begin;
      parts.push_back(iovec{data, piece.Size});
    }
    if (const int error = WriteAllParts(1, parts)) ReportFailure(error);
  }
  pieces_.clear();
  owned_.clear();
  owned_bytes_ = 0;
  buffer_pieced_ = 0;
  used_ = 0;
}

void ConsoleOutput::WriteOut(const char* data, std::size_t size) {
  if (failed_) return;
  if (const int error = WriteAll(1, data, size)) ReportFailure(error);
}

void ConsoleOutput::ReportFailure(int error) {
  // Reported once; the rest of the output has nowhere to go.
  failed_ = true;
  std::string line = "quillon: standard output: ";
  line.append(std::strerror(error));
  line.push_back('\n');
  WriteAll(2, line.data(), line.size());
}

void ErrorLine(std::u16string_view text) {
  Console().Flush();
  std::string line = ToUtf8(text);
  line.push_back('\n');
  WriteAll(2, line.data(), line.size());
}

}  // namespace quillon
