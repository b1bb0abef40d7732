#include "frontend/output_folder.h"

#include <cerrno>

#include "support/errors.h"
#include "support/paths.h"

namespace quillon {

void TOutputFolder::Check() const {
  if (const int error = FolderWriteError(path_); error != 0) throw MakeCreateError(ExpandFileName(path_), error);
}

bool TOutputFolder::TryMake() {
  if (!Ready() && ForceDirectories(path_)) made_.store(true, std::memory_order_release);
  return Ready();
}

void TOutputFolder::Make() {
  if (Ready()) return;
  if (!ForceDirectories(path_)) {
    const int error = errno;
    throw MakeCreateError(ExpandFileName(path_), error);
  }
  made_.store(true, std::memory_order_release);
}

std::u16string TOutputFolder::UnitPath(const std::u16string& AFileName) const {
  return path_.empty() ? AFileName : CombinePath(path_, AFileName);
}

void TOutputFolder::Save(const std::u16string& AFileName, std::string_view ABytes,
                         std::optional<TPendingSave> APending) {
  const std::u16string path = UnitPath(AFileName);
  Make();
  try {
    if (APending) APending->Commit();
    else SaveFileReplacing(path, ABytes);
  } catch (const EFCreateError&) {
    // The folder may have gone away since it was made: make it once more.
    if (path_.empty() || !ForceDirectories(path_)) throw;
    SaveFileReplacing(path, ABytes);
  }
}

}  // namespace quillon
