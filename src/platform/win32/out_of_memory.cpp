#include "platform/out_of_memory.h"

#include <windows.h>

#include <atomic>

#include "platform/atomic_save.h"
#include "platform/console.h"

namespace quillon::platform {

namespace {
constexpr std::string_view kLine = "!Error: EOutOfMemory: Zu wenig Arbeitsspeicher\n";
std::atomic<bool> g_line_in_listing{true};
}  // namespace

bool MemoryShort(std::size_t bytes) noexcept {
  // Address space only: nothing is committed.
  void* room = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
  if (room == nullptr) return true;
  ::VirtualFree(room, 0, MEM_RELEASE);
  return false;
}

std::string_view OutOfMemoryLine() noexcept { return kLine; }

void ExitOutOfMemory() noexcept {
  RemoveTemporaryFilesInFlight();
  const bool listing = g_line_in_listing.load(std::memory_order_relaxed);
  if (listing) WriteAll(TStandardStream::Output, kLine.data(), kLine.size());
  if (!listing || !StandardErrorIsStandardOutput()) WriteAll(TStandardStream::Error, kLine.data(), kLine.size());
  ::TerminateProcess(::GetCurrentProcess(), 1);
  for (;;) ::Sleep(INFINITE);
}

void SetOutOfMemoryLineInListing(bool listing) noexcept {
  g_line_in_listing.store(listing, std::memory_order_relaxed);
}

// The C runtime's allocator reports exhaustion as a failed allocation, which
// the program turns into the error line: no guard is needed here.
void GuardAgainstOutOfMemory() noexcept {}
void StartThreadAllocator() noexcept {}

}  // namespace quillon::platform
