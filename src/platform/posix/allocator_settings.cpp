// Settings of the memory allocator the program is linked with (jemalloc),
// read when it starts. A conversion makes and frees some 160 blocks per
// class on every thread, and a run is short:
// - its memory is asked for in huge pages where the system gives them: one
//   page fault then fills 2 MiB instead of 4 KiB, and on a virtual machine a
//   fault can take 10 microseconds; only where they pay, which the program
//   measures as it starts (support/huge_pages.h);
// - pages freed during a run are kept for the blocks that follow (they would
//   only be faulted in again): handed back after a thousand seconds, not
//   never, as only then does the allocator hand back the pages of blocks of
//   1 MiB and more (an outsized class, a listing of a damaged entry, a unit's
//   text) at once, so that such a block does not stay in the memory of the
//   rest of the run.
// These settings are the allocator's only ones: it takes none from the
// environment (MALLOC_CONF) or from /etc/malloc.conf, which could change
// what the program prints or end it (abort_conf:true with a bad setting).
// The program is linked so that the allocator's calls to look them up come
// here (CMakeLists.txt: --wrap).
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <sys/types.h>

#include "platform/huge_pages.h"
#include "platform/out_of_memory.h"

extern "C" {
// NOLINTNEXTLINE: the name and type are the allocator's.
const char* malloc_conf =
    "thp:always,metadata_thp:always,dirty_decay_ms:1000000,muzzy_decay_ms:0,oversize_threshold:1048576";

char* __real_secure_getenv(const char* name);
ssize_t __real_readlink(const char* path, char* buffer, size_t size);
int __real___cxa_thread_atexit(void (*destructor)(void*), void* object, void* library);

// The allocator's environment variable, also under the prefix a build of
// it may give its names (JE_MALLOC_CONF).
char* __wrap_secure_getenv(const char* name) {
  if (std::string_view(name).ends_with("MALLOC_CONF")) return nullptr;
  return __real_secure_getenv(name);
}

// The allocator's settings as the name a link in /etc points to
// (/etc/malloc.conf, or with the prefix of its names).
ssize_t __wrap_readlink(const char* path, char* buffer, size_t size) {
  const std::string_view name(path);
  if (name.starts_with("/etc/") && name.ends_with("malloc.conf")) {
    errno = ENOENT;
    return -1;
  }
  return __real_readlink(path, buffer, size);
}

// The C library records the destructor of each thread_local object in a
// block of 32 bytes it allocates as the object is first used, and ends the
// program with a message of its own when it gets none. A block of that size
// taken and given back first: none is out of memory as everywhere else; one
// stays in the thread's cache for the C library to take.
int __wrap___cxa_thread_atexit(void (*destructor)(void*), void* object, void* library) {
  void* volatile block = std::calloc(1, 32);
  if (block == nullptr) quillon::platform::ExitOutOfMemory();
  std::free(block);
  return __real___cxa_thread_atexit(destructor, object, library);
}
}

// Before the static objects of the program and of the C++ runtime: the first
// of them to allocate would start the allocator, which touches its first
// pages, and may fail (out_of_memory.h).
__attribute__((constructor(101))) static void StartAllocator() {
  quillon::platform::ChooseHugePages();
  quillon::platform::GuardAgainstOutOfMemory();
}
