#pragma once
// The folder a run writes its units into, and everything the run does with
// it: the check before anything is read, making it, and saving each unit.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/safe_save.h"

namespace quillon {

class TOutputFolder {
 public:
  // `APath` as given; empty means the current folder.
  explicit TOutputFolder(std::u16string APath) : path_(std::move(APath)) {}

  const std::u16string& Path() const { return path_; }

  // One error for the whole run instead of one per unit: makes the folder
  // and tries a file in it, and raises EFCreateError ("Datei "<full path>"
  // kann nicht erstellt werden. <reason>") when files cannot be made there or
  // the name holds characters a path may not. Folders made here are removed
  // again when the run saves no unit in them (the archive could not be read,
  // or held no class), so a mistyped name leaves nothing behind. A folder
  // that was there already loses the temporary files of runs that were
  // killed (support/leftover_files.h).
  void Check();
  ~TOutputFolder();
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;

  // Makes the folder with its missing parents, when it is not made yet; false
  // when that failed (a unit saved into it then fails with the reason).
  bool TryMake();
  // True once the folder is known to be there; workers ask this while the
  // calling thread may make the folder.
  bool Ready() const { return path_.empty() || made_.load(std::memory_order_acquire); }

  // Where the unit file of that name goes. Raises EArgumentException for
  // invalid characters.
  std::u16string UnitPath(const std::u16string& AFileName) const;

  // Saves a unit into the folder, or renames into place one written ahead
  // (`APending`); makes the folder first when needed, and once more when it
  // went away meanwhile. Raises EFCreateError, for the unit's file also when
  // the folder cannot be made.
  void Save(const std::u16string& AFileName, std::string_view ABytes, std::optional<TPendingSave> APending);
  // The same for a unit made part by part (see SaveFileReplacing).
  void Save(const std::u16string& AFileName, const TByteProducer& AProduce);

 private:
  // Makes the folder, saves through `ASave` (given the unit's path), and
  // when that fails for the folder, makes it again and saves once more.
  void SaveInto(const std::u16string& AFileName, std::optional<TPendingSave> APending,
                const std::function<void(const std::u16string&)>& ASave);
  // Holds the folder open once it is there, so that saving a unit costs no
  // walk of the folder's path.
  void Opened();

  std::u16string path_;
  TSaveFolder open_;
  std::atomic<bool> made_ = false;
  bool saved_ = false;
  std::vector<std::u16string> made_by_check_;  // deepest first
};

}  // namespace quillon
