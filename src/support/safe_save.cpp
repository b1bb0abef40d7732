#include "support/safe_save.h"

#include "support/errors.h"
#include "support/paths.h"

namespace quillon {

namespace {

// Runs a step of a save; a failure of the system becomes the error users
// see, naming the file.
template <typename Step>
auto Saving(const std::u16string& path, Step step) {
  try {
    return step();
  } catch (const platform::TSaveFailure& failure) {
    throw MakeCreateError(ExpandFileName(path), failure.Error);
  }
}

// The bytes in one write; in two halves when a test's hook is to find half
// of them written.
TByteProducer InOneWrite(std::string_view bytes) {
  return [bytes](const TByteWriter& write) {
    if (!platform::SaveHookSet()) {
      write(bytes);
      return;
    }
    const std::size_t half = bytes.size() / 2;
    write(bytes.substr(0, half));
    write(bytes.substr(half));
  };
}

}  // namespace

TPendingSave::TPendingSave(const std::u16string& path, std::string_view bytes)
    : TPendingSave(path, InOneWrite(bytes)) {}

TPendingSave::TPendingSave(const std::u16string& path, const TByteProducer& produce)
    : path_(path), save_(Saving(path, [&] { return std::move(*platform::TAtomicSave::Start(path, produce)); })) {}

std::optional<TPendingSave> TPendingSave::TryStart(const std::u16string& path, std::string_view bytes) {
  // Slots left for saves that cannot wait, so that they keep their cleanup.
  constexpr int kKeptForOthers = 8;
  std::optional<platform::TAtomicSave> save =
      Saving(path, [&] { return platform::TAtomicSave::Start(path, InOneWrite(bytes), kKeptForOthers); });
  if (!save) return std::nullopt;
  return TPendingSave(path, std::move(*save));
}

void TPendingSave::Commit() {
  Saving(path_, [&] { save_.Commit(); });
}

void SaveFileReplacing(const std::u16string& path, std::string_view bytes) { TPendingSave(path, bytes).Commit(); }

void SaveFileReplacing(const std::u16string& path, const TByteProducer& produce) {
  TPendingSave(path, produce).Commit();
}

}  // namespace quillon
