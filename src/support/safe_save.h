#pragma once
// Saving a file without ever leaving a half-written one: not on a failed
// write, and not when the program is stopped by a signal in the middle.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/atomic_save.h"

namespace quillon {

// Writes `bytes` to a new file in the folder of `path` and puts it in the
// place of `path` at once, as a rename over it would, so readers see either
// the earlier file or the complete new one (platform/atomic_save.h says how,
// and how a temporary file is removed when the program is stopped). On any
// failure the temporary file is removed, an earlier file of that name stays
// as it was, and EFCreateError ("Datei "<full path>" kann nicht erstellt
// werden. <reason>") is raised. The folder must exist. Several saves may be
// in flight at once, from different threads.
void SaveFileReplacing(const std::u16string& path, std::string_view bytes);

// The same for a file made part by part, so that it is never held whole in
// memory: `produce` calls the writer with each part in turn. What `produce`
// raises fails the save as a failed write does (the temporary file goes) and
// reaches the caller. A save that fails for the folder may call `produce`
// again.
using TByteWriter = platform::TByteWriter;
using TByteProducer = platform::TByteProducer;
void SaveFileReplacing(const std::u16string& path, const TByteProducer& produce);

// SaveFileReplacing in two steps, so that the writing can happen on one thread
// and the renames, in a chosen order, on another: the constructor writes the
// bytes to the temporary file (raising as above), Commit renames it over the
// path. A save that is never committed removes its temporary file.
class TPendingSave {
 public:
  TPendingSave(const std::u16string& path, std::string_view bytes);
  TPendingSave(const std::u16string& path, const TByteProducer& produce);
  // The same for a save that may wait: when few slots for the signal cleanup
  // are left, nothing is written and nothing is returned, and the caller
  // saves later (with SaveFileReplacing), so that no temporary file is ever
  // without its cleanup while the program runs.
  static std::optional<TPendingSave> TryStart(const std::u16string& path, std::string_view bytes);

  void Commit();

 private:
  TPendingSave(std::u16string path, platform::TAtomicSave save) : path_(std::move(path)), save_(std::move(save)) {}
  std::u16string path_;  // for messages
  platform::TAtomicSave save_;
};

// A folder held open for the saves into it: a save whose path is the
// folder's path as given to Open, "/" and a file name costs no walk of the
// folder's path (see platform/atomic_save.h).
using platform::TSaveFolder;

// Tests only: called inside every save while its temporary file exists and
// holds part of the bytes (the first part written), so a test can stop the
// program right there.
using platform::SetSaveHookForTesting;

// Tests only: whether a save may write its file without a name first (the
// default where the file system allows it); off, every save takes a named
// temporary file, as where it does not. Either way the next save starts as
// the first save of a run does.
using platform::SetUnnamedFilesForTesting;

}  // namespace quillon
