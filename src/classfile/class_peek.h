#pragma once
// What can be learnt of a class file without parsing (or listing) it: its own
// access flags, behind the constant pool. For choosing classes before they
// are listed.

#include <cstdint>
#include <optional>
#include <span>

namespace quillon {

// The class's access_flags; nothing when the bytes are no class file or end
// before the flags.
std::optional<std::uint16_t> PeekClassAccessFlags(std::span<const std::uint8_t> bytes);

}  // namespace quillon
