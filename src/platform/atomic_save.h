#pragma once
// Saving a file without ever leaving a half-written one: not on a failed
// write, and not when the program is stopped in the middle.
//
// The new file is written beside its target (without a name where the file
// system allows it, under a temporary name otherwise) and put in the
// target's place at once, so readers see either the earlier file or the
// complete new one. On any failure the temporary file is removed and an
// earlier file of that name stays as it was. While a named temporary file
// exists, the signals and console events that end the program remove it
// first. Several saves may be in flight at once, from different threads.
//
// Failures are thrown as TSaveFailure; what a producer of the bytes raises
// fails the save the same way and reaches the caller as it was raised.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace quillon::platform {

using TByteWriter = std::function<void(std::string_view)>;
using TByteProducer = std::function<void(const TByteWriter&)>;

struct TSaveFailure {
  TSystemError Error;
};

// One save in two steps, so that writing can happen on one thread and the
// commits, in a chosen order, on another: Start writes the temporary file,
// Commit puts it in place. A save that is never committed removes its file.
class TAtomicSave {
 public:
  // The folder of `path` must exist. `keep_free`: slots of the signal
  // cleanup that this save must leave to others; when it cannot, nothing is
  // written and nothing is returned (the caller saves later).
  static std::optional<TAtomicSave> Start(std::u16string_view path, const TByteProducer& produce, int keep_free = 0);
  ~TAtomicSave();
  TAtomicSave(TAtomicSave&&) noexcept;
  TAtomicSave& operator=(TAtomicSave&&) noexcept;

  void Commit();

  struct State;

 private:
  explicit TAtomicSave(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A folder held open for the saves into it. While it is open, a save whose
// path is the folder's path as given here, a separator and a file name makes
// and renames its files relative to the open folder, so that the system does
// not walk the folder's path for every file (POSIX systems; Windows has no
// such calls, and its saves go by their paths). Saves in flight keep what they
// started with until they are done. Any thread may save while another opens
// or closes the folder.
class TSaveFolder {
 public:
  TSaveFolder() = default;
  ~TSaveFolder() { Close(); }
  TSaveFolder(const TSaveFolder&) = delete;
  TSaveFolder& operator=(const TSaveFolder&) = delete;

  // Opens `folder` (not empty), or opens it anew when it is open already (it
  // may have been made again meanwhile). False when it cannot be opened:
  // saves into it then go by their paths.
  bool Open(std::u16string_view folder);
  void Close();

  struct Record;

 private:
  std::shared_ptr<Record> record_;
};

// Removes the named temporary files of the saves in flight, as the signals
// that end the program do: for an end that runs no destructors. Safe in a
// signal handler; the saves are not to go on afterwards.
void RemoveTemporaryFilesInFlight() noexcept;

// Tests only: called inside every save while its temporary file exists and
// holds part of the bytes (the first part written).
void SetSaveHookForTesting(void (*hook)());
// Whether the hook is set: a save of one block then writes it in two parts.
bool SaveHookSet();

// Tests only: whether a save may write its file without a name first (the
// default where the file system allows it); off, every save takes a named
// temporary file. Either way the next save starts as the first of a run.
void SetUnnamedFilesForTesting(bool allowed);

}  // namespace quillon::platform
