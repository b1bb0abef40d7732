#include "support/safe_save.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "support/errors.h"
#include "support/paths.h"
#include "support/text.h"

namespace quillon {

namespace {

[[noreturn]] void RaiseCreateError(const std::u16string& path, int error) {
  throw MakeCreateError(ExpandFileName(path), error);
}

// Names of the temporary files in flight, where a signal handler can reach
// them: fixed storage, no allocation, lock-free. A slot is free (0), being
// filled or emptied (1), or holds a name the handler may unlink (2).
constexpr int kSlotCount = 64;
constexpr std::size_t kSlotNameSize = 4096;  // PATH_MAX: longer names cannot be opened anyway

struct TTemporarySlot {
  std::atomic<int> state{0};
  char name[kSlotNameSize];
};

TTemporarySlot g_slots[kSlotCount];
std::atomic<int> g_slots_taken{0};
std::atomic<void (*)()> g_save_hook{nullptr};

// Every signal whose default action ends the program and that a user, a
// shell, a timer or a resource limit sends; the rest (SIGKILL, SIGSEGV, ...)
// leave nothing a handler could safely do.
constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGUSR1,
                                   SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF};

// Only async-signal-safe calls here: unlink, signal, raise.
extern "C" void RemoveTemporariesAndDie(int signal_number) {
  for (TTemporarySlot& slot : g_slots)
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.name);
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
  explicit TTemporaryName(const std::string& name, int keep_free = 0) : name_(name) {
    if (name.size() >= kSlotNameSize) return;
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
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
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
  const std::string& name() const { return name_; }
  bool registered() const { return slot_ != nullptr; }

 private:
  std::string name_;
  TTemporarySlot* slot_ = nullptr;
};

// Closes the descriptor and removes the temporary file unless it was renamed.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const TTemporaryName& name) : name_(name) {}
  ~TTemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(name_.name().c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Creates the file; false (errno set) when it cannot, or exists already.
  bool Create() {
    fd_ = ::open(name_.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    kept_ = fd_ < 0;  // not ours to remove
    return fd_ >= 0;
  }
  int fd() const { return fd_; }
  const std::string& name() const { return name_.name(); }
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

void WriteAll(const std::u16string& path, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseCreateError(path, errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void SetSaveHookForTesting(void (*hook)()) { g_save_hook.store(hook); }

struct TPendingSave::State {
  std::u16string path;
  std::string target;
  std::unique_ptr<TTemporaryName> name;
  bool renamed = false;
};

TPendingSave::TPendingSave(const std::u16string& path, std::string_view bytes) : state_(Start(path, bytes, 0)) {}

TPendingSave::TPendingSave(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::optional<TPendingSave> TPendingSave::TryStart(const std::u16string& path, std::string_view bytes) {
  // Slots left for saves that cannot wait, so that they keep their cleanup.
  constexpr int kKeptForOthers = 8;
  std::unique_ptr<State> state = Start(path, bytes, kKeptForOthers);
  if (!state) return std::nullopt;
  return TPendingSave(std::move(state));
}

std::unique_ptr<TPendingSave::State> TPendingSave::Start(const std::u16string& path, std::string_view bytes,
                                                         int keep_free) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->target = ToNativeBytes(path);
  const std::string& target = state->target;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  InstallCleanupHandlers();

  // A short name of our own in the target folder, so that the rename stays
  // within one file system and a long unit name cannot make it too long.
  static std::atomic<std::uint64_t> counter{0};
  static const std::string pid = std::to_string(::getpid());
  const std::string prefix = folder + ".quillon-" + pid + "-";
  for (int attempt = 0;; ++attempt) {
    auto name = std::make_unique<TTemporaryName>(prefix + std::to_string(++counter) + ".tmp", keep_free);
    if (keep_free > 0 && !name->registered()) return nullptr;
    TTemporaryFile file(*name);
    if (!file.Create()) {
      if (errno == EEXIST && attempt < 100) continue;
      RaiseCreateError(path, errno);
    }
    const std::size_t half = bytes.size() / 2;
    WriteAll(path, file.fd(), bytes.data(), half);
    if (void (*hook)() = g_save_hook.load()) hook();
    WriteAll(path, file.fd(), bytes.data() + half, bytes.size() - half);
    if (!file.Close()) RaiseCreateError(path, errno);
    file.Keep();  // from here on the pending save removes it
    state->name = std::move(name);
    return state;
  }
}

TPendingSave::~TPendingSave() {
  if (state_ && state_->name && !state_->renamed) ::unlink(state_->name->name().c_str());
}

TPendingSave::TPendingSave(TPendingSave&&) noexcept = default;
TPendingSave& TPendingSave::operator=(TPendingSave&& other) noexcept {
  if (this != &other) {
    TPendingSave gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

void TPendingSave::Commit() {
  if (::rename(state_->name->name().c_str(), state_->target.c_str()) != 0)
    RaiseCreateError(state_->path, errno);
  state_->renamed = true;
}

void SaveFileReplacing(const std::u16string& path, std::string_view bytes) {
  TPendingSave(path, bytes).Commit();
}

}  // namespace quillon
