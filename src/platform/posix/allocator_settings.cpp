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
#include "platform/huge_pages.h"

extern "C" {
// NOLINTNEXTLINE: the name and type are the allocator's.
const char* malloc_conf =
    "thp:always,metadata_thp:always,dirty_decay_ms:1000000,muzzy_decay_ms:0,oversize_threshold:1048576";
}

// Before the static objects of the program and of the C++ runtime: the first
// of them to allocate starts the allocator, which touches its first pages.
__attribute__((constructor(101))) static void ChooseHugePagesAtStart() { quillon::platform::ChooseHugePages(); }
