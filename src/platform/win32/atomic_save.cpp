#include "platform/atomic_save.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/file_names.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/temporary_names.h"
#include "platform/win32/api_path.h"

namespace quillon::platform {

namespace {

[[noreturn]] void RaiseSaveFailure() { throw TSaveFailure{TSystemError::Last()}; }

// Paths of the temporary files in flight, where the console's control
// handler can reach them: a fixed table, nothing allocated when the handler
// runs. A slot is free (0), being filled or emptied (1), holds a path the
// handler may delete (2), or was taken by the handler (3), which deletes the
// file; the save that registered it then leaves the path to the handler, as
// the process is ending. The path is the save's own (see TTemporaryName).
constexpr int kSlotCount = 64;
constexpr int kFree = 0;
constexpr int kBusy = 1;
constexpr int kHeld = 2;
constexpr int kTakenByHandler = 3;

struct TTemporarySlot {
  std::atomic<int> state{kFree};
  const wchar_t* path = nullptr;  // set with the state kHeld
};

constinit TTemporarySlot g_slots[kSlotCount];
std::atomic<int> g_slots_taken{0};
std::atomic<void (*)()> g_save_hook{nullptr};
// Set by the control handler before it removes the files: the process is
// ending.
std::atomic<bool> g_ending{false};
// Threads between registering a temporary file's path and knowing whether
// the handler has run: while the system makes the file, the handler may
// have found nothing to delete, and the thread removes it itself.
std::atomic<int> g_creating{0};

// Ctrl-C, Ctrl-Break, the console window closed: the process is about to
// end. Runs on a thread of its own while the others go on, until the
// system's handler ends the process.
// The files in the slots, removed; no save goes on after this.
void RemoveSlottedFiles() {
  // First, so that a file made from here on is removed by whoever makes it
  // (see TTemporaryFile::Create); one made before is in a slot by now.
  g_ending.store(true);
  for (TTemporarySlot& slot : g_slots) {
    int expected = kHeld;
    // The file may be open for writing: it was opened to be deleted while
    // open, and goes when the process ends.
    if (slot.state.compare_exchange_strong(expected, kTakenByHandler)) ::DeleteFileW(slot.path);
  }
}

BOOL WINAPI RemoveTemporaries(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  RemoveSlottedFiles();
  // The process ends only when no file is being made: a thread killed in
  // the middle of making one would leave it behind, empty. (Bounded, as
  // closing the console leaves the process a few seconds.)
  for (int waited_ms = 0; g_creating.load() > 0 && waited_ms < 2000; ++waited_ms) ::Sleep(1);
  // Not handled: the system's own handler ends the process, as without us.
  return FALSE;
}

// A thread that would go on saving after the handler ran waits for the end.
[[noreturn]] void WaitForTheEnd() {
  for (;;) ::Sleep(INFINITE);
}

void InstallCleanupHandler() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(RemoveTemporaries, TRUE); });
}

// Registers the path before the file exists and releases it after the file
// is gone or renamed, so there is no moment in which Ctrl-C could leave the
// file behind. When every slot is taken the save still works, only without
// the cleanup; a name that is asked to leave `keep_free` slots free for
// others and cannot stays unregistered.
class TTemporaryName {
 public:
  TTemporaryName(std::wstring path, int keep_free) : path_(std::make_unique<std::wstring>(std::move(path))) {
    if (g_slots_taken.fetch_add(1, std::memory_order_acq_rel) >= kSlotCount - keep_free) {
      g_slots_taken.fetch_sub(1, std::memory_order_acq_rel);
      return;
    }
    // The count promised a free slot; one that another thread is filling or
    // emptying just now is passed over, so the search may go round.
    for (;;) {
      for (TTemporarySlot& slot : g_slots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
        slot.path = path_->c_str();
        slot.state.store(kHeld);
        slot_ = &slot;
        return;
      }
    }
  }
  ~TTemporaryName() {
    if (slot_ == nullptr) return;
    int expected = kHeld;
    if (slot_->state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel)) {
      g_slots_taken.fetch_sub(1, std::memory_order_acq_rel);
      return;
    }
    // The handler took the slot and may be reading the path: it stays.
    static_cast<void>(path_.release());
  }
  TTemporaryName(const TTemporaryName&) = delete;
  TTemporaryName& operator=(const TTemporaryName&) = delete;

  const wchar_t* path() const { return path_->c_str(); }
  bool registered() const { return slot_ != nullptr; }
  void Remove() const { ::DeleteFileW(path_->c_str()); }

 private:
  std::unique_ptr<std::wstring> path_;
  TTemporarySlot* slot_ = nullptr;
};

// Closes the handle and removes the temporary file unless it is kept.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const TTemporaryName& name) : name_(name) {}
  ~TTemporaryFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (!kept_) name_.Remove();
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Creates the file; false (the last error set) when it cannot, or exists
  // already. Shared for deleting, so that the control handler can remove it
  // while it is being written.
  bool Create() {
    g_creating.fetch_add(1);
    if (g_ending.load()) {
      g_creating.fetch_sub(1);
      WaitForTheEnd();
    }
    handle_ = ::CreateFileW(name_.path(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    kept_ = handle_ == INVALID_HANDLE_VALUE;  // not ours to remove
    // The handler ran meanwhile and may have looked for the file before it
    // was there: removed here. (A file made before the handler ran is in a
    // slot it found: its path was registered before it was made.)
    if (!kept_ && g_ending.load()) {
      ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
      name_.Remove();
      g_creating.fetch_sub(1);
      WaitForTheEnd();
    }
    g_creating.fetch_sub(1);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  HANDLE handle() const { return handle_; }
  // Closes the file; false (the last error set) when the data may not have
  // been stored.
  bool Close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }
  void Keep() { kept_ = true; }

 private:
  const TTemporaryName& name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool kept_ = true;
};

void WriteAll(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(file, data, part, &written, nullptr)) RaiseSaveFailure();
    data += written;
    size -= written;
  }
}

// Writes what `produce` makes to the file; a test's hook runs once, after
// the first part.
void WriteParts(HANDLE file, const TByteProducer& produce) {
  void (*hook)() = g_save_hook.load();
  produce([&](std::string_view part) {
    WriteAll(file, part.data(), part.size());
    if (hook != nullptr) std::exchange(hook, nullptr)();
  });
}

// A short name of our own in the target's folder, so that the rename stays
// within one volume and a long unit name cannot make it too long.
// Named by the program's one rule for its temporary files, so that a later
// run into the folder knows a file this one leaves (killed) by its name.
std::unique_ptr<TTemporaryName> NextTemporaryName(const std::wstring& folder, int keep_free) {
  const std::string name = NextTemporaryFileName();
  return std::make_unique<TTemporaryName>(
      win32::ApiPathOfFull(folder + std::wstring(name.begin(), name.end())), keep_free);
}

// Errors of a rename that another program holding the file for a moment
// causes (a virus scanner looking at the new file, an indexer, an editor
// reading the earlier one): tried again a few times before they count.
bool MayPass(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

}  // namespace

struct TSaveFolder::Record {
  std::u16string folder;
};

bool TSaveFolder::Open(std::u16string_view folder) {
  // Saves go by their paths here; what is kept is only whether the folder
  // is there.
  Close();
  if (folder.empty() || KindOfPath(folder) != TPathKind::Folder) return false;
  record_ = std::make_shared<Record>(Record{std::u16string(folder)});
  return true;
}

void TSaveFolder::Close() { record_.reset(); }

void RemoveTemporaryFilesInFlight() noexcept { RemoveSlottedFiles(); }

void SetSaveHookForTesting(void (*hook)()) { g_save_hook.store(hook); }

bool SaveHookSet() { return g_save_hook.load() != nullptr; }

// Windows has no files without a name: every save takes a named temporary
// file.
void SetUnnamedFilesForTesting(bool) {}

struct TAtomicSave::State {
  std::wstring target;  // as the file calls take it
  std::unique_ptr<TTemporaryName> name;
  bool renamed = false;
};

TAtomicSave::TAtomicSave(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::optional<TAtomicSave> TAtomicSave::Start(std::u16string_view path, const TByteProducer& produce,
                                              int keep_free) {
  // A device's name would send the bytes to the device, a trailing dot or
  // space would give the file another name than the caller's: refused, as
  // the system refuses a name it cannot take.
  std::size_t name_start = path.size();
  while (name_start > 0 && !IsPathSeparator(path[name_start - 1])) --name_start;
  if (!FileNameProblem(path.substr(name_start)).empty()) throw TSaveFailure{TSystemError::FromCode(ERROR_INVALID_NAME)};
  auto state = std::make_unique<State>();
  std::wstring full = win32::FullWidePath(path);
  const std::size_t separator = full.rfind(L'\\');
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : full.substr(0, separator + 1);
  state->target = win32::ApiPathOfFull(std::move(full));
  InstallCleanupHandler();
  for (int attempt = 0;; ++attempt) {
    auto name = NextTemporaryName(folder, keep_free);
    if (keep_free > 0 && !name->registered()) return std::nullopt;
    TTemporaryFile file(*name);
    if (!file.Create()) {
      if (::GetLastError() == ERROR_FILE_EXISTS && attempt < 100) continue;
      RaiseSaveFailure();
    }
    WriteParts(file.handle(), produce);
    if (!file.Close()) RaiseSaveFailure();
    file.Keep();  // from here on the save removes it
    state->name = std::move(name);
    return TAtomicSave(std::move(state));
  }
}

TAtomicSave::~TAtomicSave() {
  if (state_ && state_->name && !state_->renamed) state_->name->Remove();
}

TAtomicSave::TAtomicSave(TAtomicSave&&) noexcept = default;
TAtomicSave& TAtomicSave::operator=(TAtomicSave&& other) noexcept {
  if (this != &other) {
    TAtomicSave gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

void TAtomicSave::Commit() {
  // One rename that replaces the earlier file, as rename does on POSIX
  // systems: readers see the earlier file or the new one. (ReplaceFileW
  // would keep the earlier file's attributes and security, but fails where
  // there is no earlier file and is several steps, not one.) Write-through
  // matters only where a move copies, which it cannot here (same folder).
  DWORD wait_ms = 10;
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(state_->name->path(), state_->target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      state_->renamed = true;
      return;
    }
    if (!MayPass(::GetLastError()) || attempt >= 5) RaiseSaveFailure();
    ::Sleep(wait_ms);
    wait_ms *= 2;
  }
}

}  // namespace quillon::platform
