#pragma once
// Saving a file without ever leaving a half-written one: not on a failed
// write, and not when the program is stopped by a signal in the middle.

#include <memory>
#include <string>
#include <string_view>

namespace quillon {

// Writes `bytes` to a new file in the folder of `path` and renames it over
// `path`, so readers see either the earlier file or the complete new one. On
// any failure the temporary file is removed, an earlier file of that name
// stays as it was, and EFCreateError ("Datei "<full path>" kann nicht erstellt
// werden. <reason>") is raised. The folder must exist.
//
// While a temporary file exists, SIGINT, SIGTERM, SIGHUP and SIGPIPE remove
// it before the program dies of the signal as it would have anyway (a signal
// that is ignored when the first file is saved stays ignored). Several saves
// may be in flight at once, from different threads.
void SaveFileReplacing(const std::u16string& path, std::string_view bytes);

// SaveFileReplacing in two steps, so that the writing can happen on one thread
// and the renames, in a chosen order, on another: the constructor writes the
// bytes to the temporary file (raising as above), Commit renames it over the
// path. A save that is never committed removes its temporary file.
class TPendingSave {
 public:
  TPendingSave(const std::u16string& path, std::string_view bytes);
  ~TPendingSave();
  TPendingSave(TPendingSave&&) noexcept;
  TPendingSave& operator=(TPendingSave&&) noexcept;

  void Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Tests only: called inside every save while its temporary file exists and
// holds part of the bytes, so a test can stop the program right there.
void SetSaveHookForTesting(void (*hook)());

}  // namespace quillon
