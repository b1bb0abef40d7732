#include "frontend/run_output.h"

#include <algorithm>

#include "platform/scratch_file.h"
#include "support/console.h"

namespace quillon {

namespace {
// What the deferred outputs of a run hold in memory together before their
// listings go to scratch files: the listings of an app's libraries fit, a
// JDK's modules do not.
constexpr std::uint64_t kMaxDeferredInMemory = std::uint64_t{64} << 20;
// Listing bytes are kept in pieces of about this size.
constexpr std::size_t kPieceBytes = 256 * 1024;
}  // namespace

TRunOutput::TRunOutput(TextSink& AListing, char16_t ADecimalSeparator)
    : listing_(&AListing), own_separator_(ADecimalSeparator), separator_(&own_separator_), root_(this) {}

TRunOutput::TRunOutput(TRunOutput& ARun) : separator_(ARun.separator_), root_(ARun.root_) {}

TRunOutput::~TRunOutput() = default;

void TRunOutput::WriteUtf8(std::string_view bytes) { listing_->WriteUtf8(bytes); }
void TRunOutput::WriteUtf8Owned(std::string bytes) { listing_->WriteUtf8Owned(std::move(bytes)); }
bool TRunOutput::Wanted() const { return listing_->Wanted(); }
void TRunOutput::Note(std::u16string_view line) { ErrorLine(line); }

TDeferredOutput::TDeferredOutput(TRunOutput& ARun) : TRunOutput(ARun), wanted_(ARun.Root().Wanted()) {}

TDeferredOutput::~TDeferredOutput() { Root().deferred_held_ -= held_; }

void TDeferredOutput::WriteUtf8(std::string_view bytes) {
  if (wanted_) Keep(bytes, nullptr);
}

void TDeferredOutput::WriteUtf8Owned(std::string bytes) {
  if (wanted_) Keep(bytes, &bytes);
}

void TDeferredOutput::Keep(std::string_view bytes, std::string* owned) {
  if (bytes.empty()) return;
  std::uint64_t& run_held = Root().deferred_held_;
  if (run_held + bytes.size() > kMaxDeferredInMemory && !spill_failed_) {
    if (!scratch_) {
      platform::TSystemError error;
      scratch_ = platform::TScratchFile::Create(error);
    }
    if (scratch_) {
      const std::uint64_t at = scratch_->Size();
      if (!scratch_->Append(bytes.data(), bytes.size())) {
        if (!pieces_.empty() && !pieces_.back().IsNote && pieces_.back().Bytes.empty() &&
            pieces_.back().SpilledAt + pieces_.back().SpilledSize == at) {
          pieces_.back().SpilledSize += bytes.size();
        } else {
          pieces_.push_back({false, {}, {}, at, bytes.size()});
        }
        return;
      }
    }
    // No room on disk either: held in memory, as the run would without a
    // scratch file.
    spill_failed_ = true;
  }
  run_held += bytes.size();
  held_ += bytes.size();
  if (!pieces_.empty() && !pieces_.back().IsNote && pieces_.back().SpilledSize == 0 &&
      pieces_.back().Bytes.size() + bytes.size() <= kPieceBytes) {
    pieces_.back().Bytes.append(bytes);
    return;
  }
  pieces_.push_back({false, owned != nullptr ? std::move(*owned) : std::string(bytes), {}, 0, 0});
}

void TDeferredOutput::Note(std::u16string_view line) { pieces_.push_back({true, {}, std::u16string(line), 0, 0}); }

void TDeferredOutput::Replay() {
  TRunOutput& run = Root();
  for (TPiece& piece : pieces_) {
    if (piece.IsNote) {
      run.Note(piece.Line);
    } else if (piece.SpilledSize == 0) {
      run.WriteUtf8Owned(std::move(piece.Bytes));
    } else {
      for (std::uint64_t done = 0; done < piece.SpilledSize;) {
        std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(piece.SpilledSize - done, kPieceBytes)),
                          '\0');
        if (scratch_->ReadAt(piece.SpilledAt + done, chunk.data(), chunk.size())) {
          // The scratch file lost what it was given: say so in the listing's
          // place rather than leave a gap without a word.
          run.Note(u"quillon: a part of the listing kept in a scratch file could not be read back");
          break;
        }
        done += chunk.size();
        run.WriteUtf8Owned(std::move(chunk));
      }
    }
  }
  pieces_.clear();
  Root().deferred_held_ -= held_;
  held_ = 0;
  scratch_.reset();
}

}  // namespace quillon
