#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <random>

namespace quillon::platform {

void FillRandom(std::uint8_t* bytes, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(count - filled, 1u << 20));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes + filled, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) break;
    filled += part;
  }
  if (filled == count) return;
  // Never seen to fail; the library's source all the same.
  std::random_device device;
  for (; filled < count; ++filled) bytes[filled] = static_cast<std::uint8_t>(device());
}

}  // namespace quillon::platform
