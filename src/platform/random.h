#pragma once
// Random bytes from the operating system's source.

#include <cstddef>
#include <cstdint>

namespace quillon::platform {

void FillRandom(std::uint8_t* bytes, std::size_t count);

}  // namespace quillon::platform
