#pragma once
// Standard output: UTF-8, block-buffered when it is not a terminal, flushed at
// the end of the run and before anything goes to standard error.

#include <memory>
#include <string>
#include <string_view>

namespace quillon {

class ConsoleOutput {
 public:
  // Appends text (UTF-16, encoded as UTF-8).
  void Write(std::u16string_view text) { Append(text, false, false); }
  void WriteLine(std::u16string_view text) { Append(text, false, true); }
  // The same with every character below 32 written as "#" + its decimal code.
  void WriteEscaped(std::u16string_view text, bool line_end) { Append(text, true, line_end); }
  // Writes out what is buffered (on a terminal this happens after every write).
  void Flush();

  // Tests and fuzzers collect or drop the output instead of writing it.
  void CaptureInto(std::string* sink) { capture_ = sink; }
  void Discard(bool discard) { discard_ = discard; }

  static ConsoleOutput& Instance();

 private:
  ConsoleOutput();
  void Append(std::u16string_view text, bool escape, bool line_end);

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::string* capture_ = nullptr;
  bool discard_ = false;
  bool interactive_ = false;
};

inline ConsoleOutput& Console() { return ConsoleOutput::Instance(); }

// Writes a line to standard error, after flushing standard output so that the
// two keep their order.
void ErrorLine(std::u16string_view text);

// Sends the console output to a string for the lifetime of the object.
class ScopedConsoleCapture {
 public:
  ScopedConsoleCapture() { Console().Flush(); Console().CaptureInto(&text_); }
  ~ScopedConsoleCapture() { Console().CaptureInto(nullptr); }
  ScopedConsoleCapture(const ScopedConsoleCapture&) = delete;
  ScopedConsoleCapture& operator=(const ScopedConsoleCapture&) = delete;
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace quillon
