#include "platform/random.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

namespace quillon::platform {

void FillRandom(std::uint8_t* bytes, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = ::getrandom(bytes + filled, count - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled == count) return;
  // No getrandom (an old kernel, a seccomp filter): the library's source.
  std::random_device device;
  for (; filled < count; ++filled) bytes[filled] = static_cast<std::uint8_t>(device());
}

}  // namespace quillon::platform
