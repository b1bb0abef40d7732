#pragma once
// Saving a file without ever leaving a half-written one: not on a failed
// write, and not when the program is stopped by a signal in the middle.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// Writes `bytes` to a new file in the folder of `path` and puts it in the
// place of `path` at once, as a rename over it would, so readers see either
// the earlier file or the complete new one. The new file has no name until
// then where the file system allows it (O_TMPFILE), and a temporary name
// otherwise. On any failure the temporary file is removed, an earlier file
// of that name stays as it was, and EFCreateError ("Datei "<full path>" kann
// nicht erstellt werden. <reason>") is raised. The folder must exist.
//
// While a named temporary file exists, SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU and SIGPROF remove it before
// the program dies of the signal as it would have anyway (a signal that is
// ignored or handled when the first file is saved stays so). From the first
// save on SIGXFSZ is ignored, so that a file beyond the file-size limit fails
// to save with EFBIG ("File too large") instead of ending the program.
// Several saves may be in flight at once, from different threads.
void SaveFileReplacing(const std::u16string& path, std::string_view bytes);

// The same for a file made part by part, so that it is never held whole in
// memory: `produce` calls the writer with each part in turn. What `produce`
// raises fails the save as a failed write does (the temporary file goes) and
// reaches the caller. A save that fails for the folder may call `produce`
// again.
using TByteWriter = std::function<void(std::string_view)>;
using TByteProducer = std::function<void(const TByteWriter&)>;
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
  ~TPendingSave();
  TPendingSave(TPendingSave&&) noexcept;
  TPendingSave& operator=(TPendingSave&&) noexcept;

  void Commit();

 private:
  struct State;
  // Links a file written without a name under the path; false when an
  // earlier file has the name, and the new one now has a temporary name.
  bool CommitUnnamed();
  explicit TPendingSave(std::unique_ptr<State> state);
  static std::unique_ptr<State> Start(const std::u16string& path, const TByteProducer& produce, int keep_free);
  std::unique_ptr<State> state_;
};

// A folder held open for the saves into it. While it is open, a save whose
// path is the folder's path as given here, "/" and a file name makes, writes
// and renames its files relative to the folder's descriptor, so that the
// kernel does not walk the folder's path for every file; everything else
// about the save (the temporary file, the cleanup, the errors and their
// messages) stays as above. Saves in flight keep the descriptor they started
// with until they are done. Any thread may save while another opens or
// closes the folder.
class TSaveFolder {
 public:
  TSaveFolder() = default;
  ~TSaveFolder() { Close(); }
  TSaveFolder(const TSaveFolder&) = delete;
  TSaveFolder& operator=(const TSaveFolder&) = delete;

  // Opens `folder` (not empty), or opens it anew when it is open already (it
  // may have been made again meanwhile). False when it cannot be opened:
  // saves into it then go by their paths.
  bool Open(const std::u16string& folder);
  void Close();

  struct Record;

 private:
  std::shared_ptr<Record> record_;
};

// Tests only: called inside every save while its temporary file exists and
// holds part of the bytes (the first part written), so a test can stop the
// program right there.
void SetSaveHookForTesting(void (*hook)());

// Tests only: whether a save may write its file without a name first (the
// default where the file system allows it); off, every save takes a named
// temporary file, as where it does not. Either way the next save starts as
// the first save of a run does.
void SetUnnamedFilesForTesting(bool allowed);

}  // namespace quillon
