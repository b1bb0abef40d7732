// The C++ run-time of the mingw tool chain keeps thread_local objects in
// emulated thread-local storage, whose memory a thread-exit hook of the
// threads library frees; the destructors of those objects run from another
// such hook. The hooks run in the order they were made, and the storage's
// is made at the first use of any thread_local object, before the first
// destructor is registered: a worker that ends then destroys its objects
// (a map of names, buffers) in freed memory, a heap corruption that shows
// as a crash at the end of some runs. Registering a destructor before any
// thread_local object is used makes the destructors' hook the first.
#include <cxxabi.h>

namespace {

void Nothing(void*) {}

__attribute__((constructor(101))) void DestructorsFirstAtThreadExit() {
  __cxxabiv1::__cxa_thread_atexit(Nothing, nullptr, nullptr);
}

}  // namespace
