#include "support/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/console.h"
#include "support/escape.h"
#include "support/text.h"

namespace quillon {

namespace {
// What a pipe takes in one write. A larger block would only touch more fresh
// memory, which costs a run of one class more than the writes it saves.
constexpr std::size_t kBufferSize = 64 * 1024;
// An owned text shorter than this is copied: that costs less than a piece.
constexpr std::size_t kOwnedAtLeast = 4 * 1024;

}  // namespace

ConsoleOutput::ConsoleOutput()
    : buffer_(new char[kBufferSize]), interactive_(platform::IsTerminal(platform::TStandardStream::Output)) {}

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
    std::vector<platform::TBytePart> parts;
    parts.reserve(pieces_.size());
    for (const TPiece& piece : pieces_) {
      const char* data = piece.Owned ? owned_[piece.Begin].data() : buffer_.get() + piece.Begin;
      parts.push_back({data, piece.Size});
    }
    if (const platform::TSystemError error = platform::WriteAllParts(platform::TStandardStream::Output, parts))
      ReportFailure(error);
  }
  pieces_.clear();
  owned_.clear();
  owned_bytes_ = 0;
  buffer_pieced_ = 0;
  used_ = 0;
}

void ConsoleOutput::WriteOut(const char* data, std::size_t size) {
  if (failed_) return;
  if (const platform::TSystemError error = platform::WriteAll(platform::TStandardStream::Output, data, size))
    ReportFailure(error);
}

void ConsoleOutput::ReportFailure(const platform::TSystemError& error) {
  // Reported once; the rest of the output has nowhere to go.
  failed_ = true;
  std::string line = "quillon: standard output: ";
  AppendUtf8(line, error.Message());
  line.push_back('\n');
  platform::WriteAll(platform::TStandardStream::Error, line.data(), line.size());
}

void ErrorLine(std::u16string_view text) {
  Console().Flush();
  std::string line = ToUtf8(text);
  line.push_back('\n');
  platform::WriteAll(platform::TStandardStream::Error, line.data(), line.size());
}

}  // namespace quillon
