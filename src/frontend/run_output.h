#pragma once
// Where one run's listing and its notes on standard error go, in order, and
// the one setting its texts depend on: the decimal separator of value texts,
// which starts as the user's and becomes "." once a class with fields,
// methods or interfaces has been converted, for the rest of the run. A run
// has one such output; archives read only for their class names write into a
// quiet one, and those converted ahead of their turn (--each) into one that
// keeps everything for later, both sharing the run's separator.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_sink.h"

namespace quillon {

namespace platform {
class TScratchFile;
}

class TRunOutput : public TextSink {
 public:
  // The listing to `AListing` (standard output, or a null sink with -q),
  // notes to standard error at once.
  TRunOutput(TextSink& AListing, char16_t ADecimalSeparator);
  ~TRunOutput() override;
  TRunOutput(const TRunOutput&) = delete;
  TRunOutput& operator=(const TRunOutput&) = delete;

  void WriteUtf8(std::string_view bytes) override;
  void WriteUtf8Owned(std::string bytes) override;
  bool Wanted() const override;
  char16_t DecimalSeparator() const override { return *separator_; }

  // One line on standard error, in its place among the listing.
  virtual void Note(std::u16string_view line);
  // A parsed class is handed on to be converted; one with fields, methods or
  // interfaces makes value texts use "." from here on. Writes only when the
  // separator changes, so workers of a run that uses "." from the start may
  // call it at once.
  void ClassConverted(bool AHasMembers) {
    if (AHasMembers && *separator_ != u'.') *separator_ = u'.';
  }

 protected:
  // Another output of the same run, sharing its separator.
  explicit TRunOutput(TRunOutput& ARun);
  TRunOutput& Root() { return *root_; }

 private:
  friend class TDeferredOutput;
  TextSink* listing_ = nullptr;  // null: the derived output decides
  char16_t own_separator_ = u'.';
  char16_t* separator_;
  TRunOutput* root_;
  // What deferred outputs of the run hold in memory, together.
  std::uint64_t deferred_held_ = 0;
};

// Drops the listing and the notes: an archive read only for the names of
// its classes.
class TQuietOutput final : public TRunOutput {
 public:
  explicit TQuietOutput(TRunOutput& ARun) : TRunOutput(ARun) {}
  void WriteUtf8(std::string_view) override {}
  void WriteUtf8Owned(std::string) override {}
  bool Wanted() const override { return false; }
  void Note(std::u16string_view) override {}
};

// Keeps the listing and the notes in their order until Replay writes them
// into the run's output: an archive converted before its turn. Past what the
// run may hold in memory, the listing goes to a scratch file.
class TDeferredOutput final : public TRunOutput {
 public:
  explicit TDeferredOutput(TRunOutput& ARun);
  ~TDeferredOutput() override;

  void WriteUtf8(std::string_view bytes) override;
  void WriteUtf8Owned(std::string bytes) override;
  bool Wanted() const override { return wanted_; }
  void Note(std::u16string_view line) override;

  // Writes what was kept into the run's output, in order, and forgets it.
  void Replay();

 private:
  struct TPiece {
    bool IsNote = false;
    std::string Bytes;  // listing bytes held
    std::u16string Line;  // the note
    std::uint64_t SpilledAt = 0;
    std::uint64_t SpilledSize = 0;  // listing bytes in the scratch file
  };
  void Keep(std::string_view bytes, std::string* owned);

  bool wanted_;
  std::vector<TPiece> pieces_;
  std::unique_ptr<platform::TScratchFile> scratch_;
  bool spill_failed_ = false;
  std::uint64_t held_ = 0;
};

}  // namespace quillon
