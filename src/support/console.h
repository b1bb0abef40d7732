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
  // Appends bytes that are UTF-8 already, as they are.
  void WriteUtf8(std::string_view bytes);
  // Writes out what is buffered (on a terminal this happens after every write).
  void Flush();

  // True once writing standard output has failed (a full disk, a closed
  // descriptor). The failure was reported on standard error when it happened;
  // from then on the output is dropped and the run goes on, to end unsuccessfully.
  bool Failed() const { return failed_; }

  // Output written by the calling thread goes to `sink` instead (null: back to
  // standard output). Each thread has its own sink, so workers can render into
  // buffers of their own while others write to standard output.
  void CaptureInto(std::string* sink);
  std::string* CaptureSink() const;
  // Tests and fuzzers drop the output of every thread.
  void Discard(bool discard) { discard_ = discard; }

  static ConsoleOutput& Instance();

 private:
  ConsoleOutput();
  void Append(std::u16string_view text, bool escape, bool line_end);
  void WriteOut(const char* data, std::size_t size);

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool discard_ = false;
  bool interactive_ = false;
  bool failed_ = false;
};

inline ConsoleOutput& Console() { return ConsoleOutput::Instance(); }

// Writes a line to standard error, after flushing standard output so that the
// two keep their order.
void ErrorLine(std::u16string_view text);

// Sends the calling thread's console output to a string for the lifetime of
// the object; the sink in place before comes back afterwards.
class ScopedConsoleCapture {
 public:
  ScopedConsoleCapture() : previous_(Console().CaptureSink()) { Console().CaptureInto(&text_); }
  ~ScopedConsoleCapture() { Console().CaptureInto(previous_); }
  ScopedConsoleCapture(const ScopedConsoleCapture&) = delete;
  ScopedConsoleCapture& operator=(const ScopedConsoleCapture&) = delete;
  const std::string& Text() const { return text_; }
  std::string TakeText() { return std::move(text_); }
  void Reserve(std::size_t bytes) { text_.reserve(bytes); }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
  std::string* previous_;
};

}  // namespace quillon
