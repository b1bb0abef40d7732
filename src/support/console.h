#pragma once
// Standard output: UTF-8, block-buffered when it is not a terminal, flushed at
// the end of the run and before anything goes to standard error. Only the
// thread that runs the program writes here; workers write into sinks of
// their own, which that thread hands on in order.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"
#include "support/text_sink.h"

namespace quillon {

class ConsoleOutput final : public TextSink {
 public:
  // Appends text (UTF-16, encoded as UTF-8).
  void Write(std::u16string_view text) { Append(text, false, false); }
  void WriteLine(std::u16string_view text) { Append(text, false, true); }
  // The same with every character below 32 written as "#" + its decimal code.
  void WriteEscaped(std::u16string_view text, bool line_end) { Append(text, true, line_end); }
  // Appends bytes that are UTF-8 already, as they are.
  void WriteUtf8(std::string_view bytes) override;
  // Large texts are kept as they are and written out with what is buffered
  // around them in one call, instead of being copied into the buffer.
  void WriteUtf8Owned(std::string bytes) override;
  // Writes out what is buffered (on a terminal this happens after every write).
  void Flush();

  // True once writing standard output has failed (a full disk, a closed
  // descriptor). The failure was reported on standard error when it happened;
  // from then on the output is dropped and the run goes on, to end unsuccessfully.
  bool Failed() const { return failed_; }

  static ConsoleOutput& Instance();

 private:
  ConsoleOutput();
  void Append(std::u16string_view text, bool escape, bool line_end);
  void WriteOut(const char* data, std::size_t size);
  // Makes the buffer's bytes since the last piece a piece of their own.
  void PieceBuffered();
  void WriteOutPieces();
  void ReportFailure(const platform::TSystemError& error);

  // What is held, in order, once an owned text is among it: a stretch of
  // the buffer, or one of the owned texts (Begin is then its index).
  struct TPiece {
    bool Owned = false;
    std::size_t Begin = 0;
    std::size_t Size = 0;
  };

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::vector<TPiece> pieces_;       // empty while the buffer holds everything
  std::vector<std::string> owned_;   // the owned texts among the pieces
  std::size_t buffer_pieced_ = 0;    // the buffer's bytes already among the pieces
  std::size_t owned_bytes_ = 0;
  bool interactive_ = false;
  bool failed_ = false;
};

inline ConsoleOutput& Console() { return ConsoleOutput::Instance(); }

// Writes a line to standard error, after flushing standard output so that the
// two keep their order.
void ErrorLine(std::u16string_view text);

}  // namespace quillon
