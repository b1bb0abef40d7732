#include "platform/atomic_save.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/temporary_names.h"
#include "platform/utf8.h"

namespace quillon::platform {

namespace {

// The failure of the call that just failed; the caller names the file.
[[noreturn]] void RaiseSaveFailure() { throw TSaveFailure{TSystemError::Last()}; }

// Names of the temporary files in flight, where a signal handler can reach
// them: fixed storage, no allocation, lock-free. A slot is free (0), being
// filled or emptied (1), or holds a name the handler may unlink (2), relative
// to the folder descriptor beside it.
constexpr int kSlotCount = 64;
constexpr std::size_t kSlotNameSize = 4096;  // PATH_MAX: longer names cannot be opened anyway

struct TTemporarySlot {
  std::atomic<int> state{0};
  int folder = 0;  // set with the name
  char name[kSlotNameSize] = {};
};

// Zero bytes in the program image: a table filled at start-up would touch
// its 64 pages in every run, a good part of converting one class.
constinit TTemporarySlot g_slots[kSlotCount];
std::atomic<int> g_slots_taken{0};
std::atomic<void (*)()> g_save_hook{nullptr};

// Every signal whose default action ends the program and that a user, a
// shell, a timer or a resource limit sends; the rest (SIGKILL, SIGSEGV, ...)
// leave nothing a handler could safely do.
constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGUSR1,
                                   SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF};

// Only async-signal-safe calls here: unlinkat, signal, raise.
extern "C" void RemoveTemporariesAndDie(int signal_number) {
  RemoveTemporaryFilesInFlight();
  ::signal(signal_number, SIG_DFL);
  // The signal is blocked while its handler runs; it strikes again, with its
  // default action, as soon as the handler returns.
  ::raise(signal_number);
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A write beyond the file-size limit (ulimit -f) fails with EFBIG and is
    // reported like a full disk, instead of killing the program with a
    // temporary file half written.
    struct sigaction file_size {};
    if (::sigaction(SIGXFSZ, nullptr, &file_size) == 0 && file_size.sa_handler == SIG_DFL &&
        (file_size.sa_flags & SA_SIGINFO) == 0)
      ::signal(SIGXFSZ, SIG_IGN);
    for (int signal_number : kCleanupSignals) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      // An ignored signal (SIGHUP under nohup) or a handler of the embedding
      // program stays as it is.
      if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporariesAndDie;
      sigemptyset(&action.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(signal_number, &action, nullptr);
    }
  });
}

// Registers the name before the file exists and releases it after the file
// is gone or renamed, so there is no moment in which a signal could leave
// the file behind. When every slot is taken the save still works, only
// without the cleanup; a name that is asked to leave `keep_free` slots free
// for others and cannot stays unregistered.
class TTemporaryName {
 public:
  TTemporaryName(int folder, std::string name, int keep_free) : folder_(folder), name_(std::move(name)) {
    if (name_.size() >= kSlotNameSize) return;
    if (g_slots_taken.fetch_add(1, std::memory_order_acq_rel) >= kSlotCount - keep_free) {
      g_slots_taken.fetch_sub(1, std::memory_order_acq_rel);
      return;
    }
    // The count promised a free slot; one that is being emptied or filled by
    // another thread just now is passed over, so the search may go round.
    for (;;) {
      for (TTemporarySlot& slot : g_slots) {
        int expected = 0;
        if (!slot.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) continue;
        std::memcpy(slot.name, name_.c_str(), name_.size() + 1);
        slot.folder = folder_;
        slot.state.store(2, std::memory_order_release);
        slot_ = &slot;
        return;
      }
    }
  }
  ~TTemporaryName() {
    if (slot_ == nullptr) return;
    slot_->state.store(0, std::memory_order_release);
    g_slots_taken.fetch_sub(1, std::memory_order_acq_rel);
  }
  TTemporaryName(const TTemporaryName&) = delete;
  TTemporaryName& operator=(const TTemporaryName&) = delete;
  int folder() const { return folder_; }
  const char* name() const { return name_.c_str(); }
  bool registered() const { return slot_ != nullptr; }
  void Remove() const { ::unlinkat(folder_, name_.c_str(), 0); }

 private:
  int folder_;
  std::string name_;
  TTemporarySlot* slot_ = nullptr;
};

// Closes the descriptor and removes the temporary file unless it was renamed.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const TTemporaryName& name) : name_(name) {}
  ~TTemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) name_.Remove();
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Creates the file; false (errno set) when it cannot, or exists already.
  bool Create() {
    fd_ = ::openat(name_.folder(), name_.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    kept_ = fd_ < 0;  // not ours to remove
    return fd_ >= 0;
  }
  int fd() const { return fd_; }
  // Closes the file; false (errno set) when the data may not have been stored.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Keep() { kept_ = true; }

 private:
  const TTemporaryName& name_;
  int fd_ = -1;
  bool kept_ = true;
};

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseSaveFailure();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Writes what `produce` makes to the file; a test's hook runs once, after
// the first part.
void WriteParts(int fd, const TByteProducer& produce) {
  void (*hook)() = g_save_hook.load();
  produce([&](std::string_view part) {
    WriteAll(fd, part.data(), part.size());
    if (hook != nullptr) std::exchange(hook, nullptr)();
  });
}

}  // namespace

struct TSaveFolder::Record {
  std::string prefix;  // the folder's path as saves give it, ending in "/"
  int fd = -1;
  Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// The folders held open, looked up by the saves. Few at a time (one per
// output folder), so a list will do.
std::mutex g_folders_mutex;
std::vector<std::shared_ptr<TSaveFolder::Record>> g_folders;
std::atomic<int> g_folder_count{0};

// The open folder whose path is `prefix` (ending in "/"), or null.
std::shared_ptr<TSaveFolder::Record> OpenFolder(std::string_view prefix) {
  if (g_folder_count.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  for (const auto& record : g_folders)
    if (record->prefix == prefix) return record;
  return nullptr;
}

}  // namespace

bool TSaveFolder::Open(std::u16string_view folder) {
  Close();
  auto record = std::make_shared<Record>();
  record->prefix = ToNativeBytes(folder);
  if (record->prefix.empty()) return false;
  // A descriptor that only names the folder: creating and renaming files in
  // it needs no read permission.
  record->fd = ::open(record->prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (record->fd < 0) return false;
  if (record->prefix.back() != '/') record->prefix.push_back('/');
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  g_folders.push_back(record);
  g_folder_count.store(static_cast<int>(g_folders.size()), std::memory_order_release);
  record_ = std::move(record);
  return true;
}

void TSaveFolder::Close() {
  if (!record_) return;
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  std::erase(g_folders, record_);
  g_folder_count.store(static_cast<int>(g_folders.size()), std::memory_order_release);
  record_.reset();
}

void RemoveTemporaryFilesInFlight() noexcept {
  for (TTemporarySlot& slot : g_slots)
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlinkat(slot.folder, slot.name, 0);
}

void SetSaveHookForTesting(void (*hook)()) { g_save_hook.store(hook); }

namespace {

// Whether the last save found an earlier file under its name: then the next
// ones most likely replace earlier files too (a library converted again
// into the folder of its units), and take a named temporary file, which
// takes the earlier file's place with fewer calls than an unnamed one.
std::atomic<bool> g_names_taken{false};

// Whether the file system takes renameat2's flags; cleared for good by the
// first refusal, after which every save renames as plain rename does.
std::atomic<bool> g_rename_flags_work{true};

enum class TReplaced {
  No,           // nothing changed: the caller renames
  Yes,          // the target is the new file, the temporary name is gone
  EarlierKept,  // the same, but the earlier file is still under the temporary name
};

// After a failed renameat2: the caller renames, and so does every later save
// when the failure was the file system refusing the flags.
TReplaced LeaveToRename() {
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
    g_rename_flags_work.store(false, std::memory_order_relaxed);
  return TReplaced::No;
}

// Puts the temporary file in the target's place, as a rename over it would,
// without the rename's cost on ext4: renaming over an existing file makes
// ext4 start writing the new file to disk at once (auto_da_alloc), a disk
// write per unit in a run that replaces the units of an earlier one.
// Exchanging the two files instead, and removing the earlier one from under
// the temporary name, replaces it as atomically. Leaves the work to the
// caller's rename when the file system takes no flags, and when something
// other than a file or a symbolic link is in the way.
// `taken`: the target is known to exist.
TReplaced ReplaceWithoutFlush(int folder, const char* temporary, const char* target, bool taken) {
  if (!g_rename_flags_work.load(std::memory_order_relaxed)) return TReplaced::No;
  if (!taken) {
    // Nothing there yet (a first run): renamed into place, with no earlier file to flush for.
    if (::renameat2(folder, temporary, folder, target, RENAME_NOREPLACE) == 0) {
      g_names_taken.store(false, std::memory_order_relaxed);
      return TReplaced::Yes;
    }
    if (errno != EEXIST) return LeaveToRename();
    g_names_taken.store(true, std::memory_order_relaxed);
  }
  // A folder in the way is left to the rename, which refuses it as before;
  // exchanged, it would stand under the temporary name for a moment.
  struct stat existing {};
  if (::fstatat(folder, target, &existing, AT_SYMLINK_NOFOLLOW) != 0 ||
      !(S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)))
    return TReplaced::No;
  if (::renameat2(folder, temporary, folder, target, RENAME_EXCHANGE) != 0) return LeaveToRename();
  // The name stays registered for the signal cleanup until the save is
  // done, so a signal from here on removes the earlier file too.
  return ::unlinkat(folder, temporary, 0) == 0 ? TReplaced::Yes : TReplaced::EarlierKept;
}

// A short name of our own in the target folder (`folder_part` is the path to
// it, or empty when `folder` is its descriptor), so that the rename stays
// within one file system and a long unit name cannot make it too long.
// The name carries this process's number, so that a later run removes the
// file when a kill that no handler sees (SIGKILL) left it behind.
std::unique_ptr<TTemporaryName> NextTemporaryName(int folder, const std::string& folder_part, int keep_free) {
  return std::make_unique<TTemporaryName>(folder, folder_part + NextTemporaryFileName(), keep_free);
}

// Unnamed files (see OpenUnnamed) whose descriptors are open.
std::atomic<int> g_unnamed_held{0};

}  // namespace

struct TAtomicSave::State {
  // Declared first, so that it goes last: the temporary file's slot names
  // its descriptor until the slot is free.
  std::shared_ptr<TSaveFolder::Record> folder;
  int folder_fd = AT_FDCWD;
  std::string target;  // relative to folder_fd
  // The path to the folder when it is not folder_fd, ending in "/"; empty
  // otherwise: what temporary names start with.
  std::string folder_part;
  std::unique_ptr<TTemporaryName> name;
  // The file while it has no name (see OpenUnnamed), -1 once it has one.
  int unnamed_fd = -1;
  bool target_taken = false;  // linking the unnamed file found the name taken
  bool renamed = false;
  ~State() { CloseUnnamed(); }
  void CloseUnnamed();
};

namespace {

// A unit is first written to a file without a name in the target folder
// (O_TMPFILE) where the file system allows it, and linked under its name
// when it is committed. Creating a named temporary file takes the folder's
// lock, which the threads that write units ahead and the one that renames
// them into place then wait for one another on; an unnamed file takes no
// folder lock, and the commit adds one entry instead of renaming one. Such
// a file vanishes with the program however it ends, so it needs no slot in
// the signal cleanup either.
//
// Each such file holds its descriptor until it is committed: at most this
// many at once, a quarter of the descriptors the process may open. Saves
// beyond it take a named temporary file, as do all saves where the file
// system or the missing /proc refuses unnamed files.
std::atomic<bool> g_unnamed_files_work{true};
std::atomic<bool> g_unnamed_files_allowed{true};  // tests turn them off

// The descriptors of this process, as entries of /proc: the commit links
// the file by its entry there, which linkat takes from any process (by the
// descriptor itself it takes it only with a privilege). Opened once, so that
// a link walks one name, not the whole path; -1 without /proc. A child made
// by fork opens its own: the folder names the descriptors of the process
// that opened it.
constexpr int kNotOpened = -2;
std::atomic<int> g_process_descriptors{kNotOpened};

extern "C" void ForgetProcessDescriptors() {
  const int fd = g_process_descriptors.exchange(kNotOpened);
  if (fd >= 0) ::close(fd);
}

int ProcessDescriptors() {
  int fd = g_process_descriptors.load(std::memory_order_acquire);
  if (fd != kNotOpened) return fd;
  static std::once_flag registered;
  std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, ForgetProcessDescriptors); });
  const int opened = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (g_process_descriptors.compare_exchange_strong(fd, opened, std::memory_order_acq_rel)) return opened;
  if (opened >= 0) ::close(opened);  // another thread was first
  return fd;
}

int UnnamedFileBudget() {
  static const int budget = [] {
    if (ProcessDescriptors() < 0) return 0;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    constexpr rlim_t kMost = 256;
    const rlim_t quarter = limit.rlim_cur == RLIM_INFINITY ? kMost : limit.rlim_cur / 4;
    return static_cast<int>(quarter < kMost ? quarter : kMost);
  }();
  return budget;
}

// Opens an unnamed file in the folder (as NextTemporaryName takes it), or
// gives -1 when the save is to take a named file.
int OpenUnnamed(int folder, const std::string& folder_part) {
  if (!g_unnamed_files_work.load(std::memory_order_relaxed) || !g_unnamed_files_allowed.load() ||
      g_names_taken.load(std::memory_order_relaxed))
    return -1;
  if (g_unnamed_held.fetch_add(1, std::memory_order_acq_rel) >= UnnamedFileBudget()) {
    g_unnamed_held.fetch_sub(1, std::memory_order_acq_rel);
    return -1;
  }
  const char* where = folder_part.empty() ? "." : folder_part.c_str();
  const int fd = ::openat(folder, where, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    g_unnamed_held.fetch_sub(1, std::memory_order_acq_rel);
    // A file system without unnamed files (or a kernel without them, which
    // takes the flag for a folder opened for writing) is not asked again;
    // any other failure the named file meets and reports.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      g_unnamed_files_work.store(false, std::memory_order_relaxed);
    return -1;
  }
  return fd;
}

// A descriptor's entry in ProcessDescriptors().
struct TDescriptorName {
  char text[16];
  explicit TDescriptorName(int fd) { std::snprintf(text, sizeof text, "%d", fd); }
};

}  // namespace

void SetUnnamedFilesForTesting(bool allowed) {
  g_unnamed_files_allowed.store(allowed);
  g_names_taken.store(false);
}

bool SaveHookSet() { return g_save_hook.load() != nullptr; }

TAtomicSave::TAtomicSave(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::optional<TAtomicSave> TAtomicSave::Start(std::u16string_view path, const TByteProducer& produce,
                                              int keep_free) {
  auto state = std::make_unique<State>();
  state->target = ToNativeBytes(path);
  const std::size_t slash = state->target.rfind('/');
  if (slash != std::string::npos) {
    state->folder = OpenFolder(std::string_view(state->target).substr(0, slash + 1));
    if (state->folder) {
      state->folder_fd = state->folder->fd;
      state->target.erase(0, slash + 1);
    } else {
      state->folder_part = state->target.substr(0, slash + 1);
    }
  }
  // Also for an unnamed file: it, too, is to fail beyond the file-size
  // limit rather than end the program.
  InstallCleanupHandlers();
  const int unnamed = OpenUnnamed(state->folder_fd, state->folder_part);
  if (unnamed >= 0) {
    state->unnamed_fd = unnamed;
    // A failure closes the descriptor with the state, and the file is gone.
    WriteParts(unnamed, produce);
    return TAtomicSave(std::move(state));
  }

  for (int attempt = 0;; ++attempt) {
    auto name = NextTemporaryName(state->folder_fd, state->folder_part, keep_free);
    if (keep_free > 0 && !name->registered()) return std::nullopt;
    TTemporaryFile file(*name);
    if (!file.Create()) {
      if (errno == EEXIST && attempt < 100) continue;
      RaiseSaveFailure();
    }
    WriteParts(file.fd(), produce);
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

void TAtomicSave::State::CloseUnnamed() {
  if (unnamed_fd < 0) return;
  ::close(unnamed_fd);
  unnamed_fd = -1;
  g_unnamed_held.fetch_sub(1, std::memory_order_acq_rel);
}

namespace {

// Links a file written without a name under its target; false when an
// earlier file has the name, and the new one now has a temporary name.
bool CommitUnnamed(TAtomicSave::State& state);

}  // namespace

void TAtomicSave::Commit() {
  if (state_->unnamed_fd >= 0 && CommitUnnamed(*state_)) return;
  const int folder = state_->folder_fd;
  const char* temporary = state_->name->name();
  const char* target = state_->target.c_str();
  switch (ReplaceWithoutFlush(folder, temporary, target, state_->target_taken)) {
    case TReplaced::Yes:
      state_->renamed = true;
      return;
    case TReplaced::EarlierKept:
      return;  // saved; the destructor removes the earlier file with the temporary name
    case TReplaced::No:
      break;
  }
  if (::renameat(folder, temporary, folder, target) != 0) RaiseSaveFailure();
  state_->renamed = true;
}

namespace {

bool CommitUnnamed(TAtomicSave::State& state) {
  const TDescriptorName file(state.unnamed_fd);
  const int descriptors = ProcessDescriptors();
  const int folder = state.folder_fd;
  if (::linkat(descriptors, file.text, folder, state.target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    g_names_taken.store(false, std::memory_order_relaxed);
    state.CloseUnnamed();
    state.renamed = true;
    return true;
  }
  if (errno != EEXIST) RaiseSaveFailure();
  g_names_taken.store(true, std::memory_order_relaxed);
  state.target_taken = true;
  // An earlier file has the name: the new one is given a temporary name
  // beside it and takes its place as a named temporary file does.
  for (int attempt = 0;; ++attempt) {
    auto name = NextTemporaryName(folder, state.folder_part, 0);
    if (::linkat(descriptors, file.text, folder, name->name(), AT_SYMLINK_FOLLOW) == 0) {
      state.name = std::move(name);
      break;
    }
    if (errno == EEXIST && attempt < 100) continue;
    RaiseSaveFailure();
  }
  state.CloseUnnamed();
  return false;
}

}  // namespace

}  // namespace quillon::platform
