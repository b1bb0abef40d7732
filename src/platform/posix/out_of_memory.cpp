#include "platform/out_of_memory.h"

#include <cxxabi.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#include "platform/atomic_save.h"
#include "platform/console.h"

namespace quillon::platform {

namespace {

constexpr std::string_view kLine = "!Error: EOutOfMemory: Zu wenig Arbeitsspeicher\n";

std::atomic<bool> g_line_in_listing{true};
std::atomic<bool> g_armed{false};
std::terminate_handler g_earlier_terminate = nullptr;

// Set while this thread starts its allocator: a fault then is the
// allocator failing for want of memory.
constinit thread_local volatile sig_atomic_t t_starting_allocator = 0;

extern "C" void OnFault(int signal_number) {
  if (t_starting_allocator != 0) ExitOutOfMemory();
  // Any other fault ends the program as it would have without the guard.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Without allocating: the type of the exception being handled, if any.
bool HandlingBadAlloc() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr && (*type == typeid(std::bad_alloc) || *type == typeid(std::bad_array_new_length));
}

// With no exception at hand, the runtime ends the program when it could not
// make the one being thrown: then a small block cannot be had either.
bool NoMemoryLeft() {
  void* volatile block = std::malloc(256);
  if (block == nullptr) return true;
  std::free(block);
  return false;
}

void OnTerminate() {
  if (HandlingBadAlloc() || (abi::__cxa_current_exception_type() == nullptr && NoMemoryLeft())) ExitOutOfMemory();
  if (g_earlier_terminate != nullptr) g_earlier_terminate();
  std::abort();
}

}  // namespace

bool MemoryShort(std::size_t bytes) noexcept {
  // Address space only: no page is committed or touched.
  void* room = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return errno == ENOMEM;
  ::munmap(room, bytes);
  return false;
}

std::string_view OutOfMemoryLine() noexcept { return kLine; }

void ExitOutOfMemory() noexcept {
  RemoveTemporaryFilesInFlight();
  const bool listing = g_line_in_listing.load(std::memory_order_relaxed);
  if (listing) WriteAll(TStandardStream::Output, kLine.data(), kLine.size());
  if (!listing || !StandardErrorIsStandardOutput()) WriteAll(TStandardStream::Error, kLine.data(), kLine.size());
  ::_exit(1);
}

void SetOutOfMemoryLineInListing(bool listing) noexcept {
  g_line_in_listing.store(listing, std::memory_order_relaxed);
}

void GuardAgainstOutOfMemory() noexcept {
  if (g_armed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = OnFault;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, nullptr);
  g_earlier_terminate = std::set_terminate(OnTerminate);
  StartThreadAllocator();
}

void StartThreadAllocator() noexcept {
  if (!g_armed.load(std::memory_order_acquire)) return;
  t_starting_allocator = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // Taken and given back: the allocator sets up its state for the thread on
  // the first of them, and may fault doing so.
  void* volatile block = std::malloc(1);
  if (block != nullptr) std::free(block);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_starting_allocator = 0;
  if (block == nullptr) ExitOutOfMemory();
}

}  // namespace quillon::platform
