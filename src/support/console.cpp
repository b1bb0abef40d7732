#include "support/console.h"

#include <cerrno>
#include <unistd.h>

#include "support/text.h"

namespace quillon {

namespace {
constexpr std::size_t kFlushAt = 64 * 1024;

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed pipe: nothing sensible is left to do with the text
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}
}  // namespace

ConsoleOutput::ConsoleOutput() : interactive_(::isatty(1) != 0) { buffer_.reserve(kFlushAt * 2); }

ConsoleOutput& ConsoleOutput::Instance() {
  static ConsoleOutput* instance = new ConsoleOutput();  // outlives static destructors
  return *instance;
}

void ConsoleOutput::Write(std::u16string_view text) {
  if (discard_) return;
  if (capture_ != nullptr) {
    AppendUtf8(*capture_, text);
    return;
  }
  AppendUtf8(buffer_, text);
  MaybeFlush();
}

void ConsoleOutput::WriteLine(std::u16string_view text) {
  if (discard_) return;
  if (capture_ != nullptr) {
    AppendUtf8(*capture_, text);
    capture_->push_back('\n');
    return;
  }
  AppendUtf8(buffer_, text);
  buffer_.push_back('\n');
  MaybeFlush();
}

void ConsoleOutput::MaybeFlush() {
  if (interactive_ || buffer_.size() >= kFlushAt) Flush();
}

void ConsoleOutput::Flush() {
  if (buffer_.empty()) return;
  WriteAll(1, buffer_.data(), buffer_.size());
  buffer_.clear();
}

void ErrorLine(std::u16string_view text) {
  Console().Flush();
  std::string line = ToUtf8(text);
  line.push_back('\n');
  WriteAll(2, line.data(), line.size());
}

}  // namespace quillon
