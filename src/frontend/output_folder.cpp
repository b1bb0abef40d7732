#include "frontend/output_folder.h"

#include "support/errors.h"
#include "support/leftover_files.h"
#include "support/paths.h"

namespace quillon {

void TOutputFolder::Check() {
  if (HasInvalidPathChars(path_))
    throw EFCreateError(u"Datei \"" + ExpandFileName(path_) + u"\" kann nicht erstellt werden. " +
                        kMsgInvalidCharsInPath);
  made_by_check_ = MissingFolders(path_);
  if (const platform::TSystemError error = MakeWritableFolder(path_)) throw MakeCreateError(ExpandFileName(path_), error);
  // A folder that was there may hold what killed runs left; one made just
  // now holds nothing.
  if (made_by_check_.empty()) RemoveLeftoverTemporaryFiles(path_);
  if (!path_.empty()) Opened();
}

void TOutputFolder::Opened() {
  // A folder that cannot be opened (no search permission, say) is still
  // saved into by path, with the errors that gives.
  open_.Open(path_);
  made_.store(true, std::memory_order_release);
}

TOutputFolder::~TOutputFolder() {
  if (saved_) return;
  for (const std::u16string& folder : made_by_check_) RemoveEmptyFolder(folder);
}

bool TOutputFolder::TryMake() {
  if (!Ready() && !ForceDirectories(path_)) Opened();
  return Ready();
}

std::u16string TOutputFolder::UnitPath(const std::u16string& AFileName) const {
  return path_.empty() ? AFileName : CombinePath(path_, AFileName);
}

void TOutputFolder::Save(const std::u16string& AFileName, std::string_view ABytes,
                         std::optional<TPendingSave> APending) {
  SaveInto(AFileName, std::move(APending), [&](const std::u16string& path) { SaveFileReplacing(path, ABytes); });
}

void TOutputFolder::Save(const std::u16string& AFileName, const TByteProducer& AProduce) {
  SaveInto(AFileName, std::nullopt, [&](const std::u16string& path) { SaveFileReplacing(path, AProduce); });
}

void TOutputFolder::SaveInto(const std::u16string& AFileName, std::optional<TPendingSave> APending,
                             const std::function<void(const std::u16string&)>& ASave) {
  // A unit written ahead had its path made already.
  std::u16string path = APending ? std::u16string() : UnitPath(AFileName);
  // A folder that cannot be made shows as the failure to create the unit's
  // file in it, which names the file.
  TryMake();
  try {
    if (APending) APending->Commit();
    else ASave(path);
  } catch (const EFCreateError&) {
    // The folder may have gone away since it was made: make it once more,
    // and open the new one.
    if (path_.empty() || ForceDirectories(path_)) throw;
    open_.Open(path_);
    if (path.empty()) path = UnitPath(AFileName);
    ASave(path);
  }
  saved_ = true;
}

}  // namespace quillon
