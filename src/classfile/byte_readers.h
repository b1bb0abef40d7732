#pragma once
// Big-endian numbers of the class-file format, read from a buffer that holds
// at least offset + width bytes.

#include <bit>
#include <cstdint>
#include <vector>

namespace quillon {

using ByteBuffer = std::vector<std::uint8_t>;

inline std::uint16_t ReadWordBE(const ByteBuffer& buffer, std::size_t offset) {
  return static_cast<std::uint16_t>((buffer[offset] << 8) | buffer[offset + 1]);
}

inline std::uint32_t ReadCardinalBE(const ByteBuffer& buffer, std::size_t offset) {
  return (std::uint32_t{buffer[offset]} << 24) | (std::uint32_t{buffer[offset + 1]} << 16) |
         (std::uint32_t{buffer[offset + 2]} << 8) | std::uint32_t{buffer[offset + 3]};
}

inline float ReadSingleBE(const ByteBuffer& buffer, std::size_t offset) {
  return std::bit_cast<float>(ReadCardinalBE(buffer, offset));
}

inline double ReadDoubleBE(const ByteBuffer& buffer, std::size_t offset) {
  const std::uint64_t bits =
      (std::uint64_t{ReadCardinalBE(buffer, offset)} << 32) | ReadCardinalBE(buffer, offset + 4);
  return std::bit_cast<double>(bits);
}

}  // namespace quillon
