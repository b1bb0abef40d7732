/*
 * Reads a class file's access_flags without parsing the whole file. It checks the magic number,
 * then walks the constant pool entry by entry, sizing each Utf8 entry by its length and every
 * other tag by PoolTagSizes. It returns the two big-endian bytes that follow the pool, or nothing
 * if the bytes run short or a tag is unknown.
 */
#include "classfile/class_peek.h"

#include "classfile/class_objects.h"

namespace quillon {

std::optional<std::uint16_t> PeekClassAccessFlags(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  const auto u2 = [&](std::size_t offset) -> std::optional<std::uint16_t> {
    if (offset + 2 > bytes.size()) return std::nullopt;
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
  };
  if (bytes.size() < 10 || bytes[0] != 0xCA || bytes[1] != 0xFE || bytes[2] != 0xBA || bytes[3] != 0xBE)
    return std::nullopt;
  // The size check above ensures offset 8 is readable, so dereferencing here cannot fail.
  const std::uint16_t count = *u2(8);
  at = 10;
  for (std::uint32_t slot = 1; slot < count;) {
    if (at >= bytes.size()) return std::nullopt;
    const std::uint8_t tag = bytes[at];
    if (tag == CONSTANT_Utf8) {
      const std::optional<std::uint16_t> length = u2(at + 1);
      if (!length) return std::nullopt;
      at += 3 + *length;
    } else {
      // A tag of no known size: the pool cannot be walked.
      const std::int32_t size = tag < PoolTagSizes.size() ? PoolTagSizes[tag] : 0;
      if (size <= 0) return std::nullopt;
      at += static_cast<std::size_t>(size);
    }
    // Long and Double entries fill two slots: with count 3 and a Long in slot 1, slot becomes 3
    // and the walk ends.
    slot += tag == CONSTANT_Long || tag == CONSTANT_Double ? 2 : 1;
  }
  return u2(at);
}

}  // namespace quillon
