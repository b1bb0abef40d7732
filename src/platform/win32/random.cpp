#include "platform/random.h"

#include <windows.h>
// After windows.h: the declaration of RtlGenRandom, the system's source (the
// one the C run-time's rand_s takes), in advapi32, which the program loads
// anyway; bcrypt's BCryptGenRandom would load one more DLL at every start.
#include <ntsecapi.h>

#include <algorithm>
#include <random>

namespace quillon::platform {

void FillRandom(std::uint8_t* bytes, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(count - filled, 1u << 20));
    if (!::RtlGenRandom(bytes + filled, part)) break;
    filled += part;
  }
  if (filled == count) return;
  // Never seen to fail; the library's source all the same.
  std::random_device device;
  for (; filled < count; ++filled) bytes[filled] = static_cast<std::uint8_t>(device());
}

}  // namespace quillon::platform
