#pragma once
// Memory running out where no exception can say so. The allocator the
// program is linked with may fail inside itself, with a fault instead of a
// null result, when memory runs out just as it starts on a thread (jemalloc
// 5.3 leaves the thread's cache or arena unset and goes on); and the C++
// runtime ends the program when it has no memory left even for the
// exception that would report it. Guarded, both end the run as an
// exhausted memory does everywhere else: with the error line for it and
// exit status 1, never a signal.

#include <cstddef>
#include <string_view>

namespace quillon::platform {

// Whether that much address space cannot be had just now: for a failure of
// code that does not say whether memory was what it lacked.
bool MemoryShort(std::size_t bytes) noexcept;

// The run's error line for exhausted memory, line end included: the one the
// driver prints for an EOutOfMemory.
std::string_view OutOfMemoryLine() noexcept;

// Writes the line where the run's error line goes (standard error, and the
// listing on standard output too; see SetOutOfMemoryLineInListing), removes
// the temporary files of the saves in flight and ends the process with
// status 1; no allocation, no destructor, nothing buffered written. Safe in
// a signal handler.
[[noreturn]] void ExitOutOfMemory() noexcept;

// Whether the line goes into the listing on standard output as well (true
// until the run says otherwise, as a listing is written by default).
void SetOutOfMemoryLineInListing(bool listing) noexcept;

// Arms the guard, once, before anything allocates: from then on a fault
// while a thread starts its allocator (StartThreadAllocator) and the end of
// the program for want of memory (std::terminate with a std::bad_alloc, or
// with no exception and no memory left) call ExitOutOfMemory; every other
// fault and termination stays what it was. Starts the allocator on the
// calling thread under the guard.
void GuardAgainstOutOfMemory() noexcept;

// The first thing a thread of the program does: starts the allocator on it,
// under the guard when it is armed; nothing otherwise.
void StartThreadAllocator() noexcept;

}  // namespace quillon::platform
