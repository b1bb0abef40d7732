#pragma once
// The JVM's access-flag bits of classes, fields and methods.

#include <cstdint>

namespace quillon {

inline constexpr std::uint16_t ACC_PUBLIC = 0x0001;
inline constexpr std::uint16_t ACC_PRIVATE = 0x0002;
inline constexpr std::uint16_t ACC_PROTECTED = 0x0004;
inline constexpr std::uint16_t ACC_STATIC = 0x0008;
inline constexpr std::uint16_t ACC_FINAL = 0x0010;
inline constexpr std::uint16_t ACC_SUPER = 0x0020;  // classes; ACC_SYNCHRONIZED on methods
inline constexpr std::uint16_t ACC_SYNCHRONIZED = 0x0020;
inline constexpr std::uint16_t ACC_VOLATILE = 0x0040;  // fields; ACC_BRIDGE on methods
inline constexpr std::uint16_t ACC_BRIDGE = 0x0040;
inline constexpr std::uint16_t ACC_TRANSIENT = 0x0080;  // fields; ACC_VARARGS on methods
inline constexpr std::uint16_t ACC_VARARGS = 0x0080;
inline constexpr std::uint16_t ACC_NATIVE = 0x0100;
inline constexpr std::uint16_t ACC_INTERFACE = 0x0200;
inline constexpr std::uint16_t ACC_ABSTRACT = 0x0400;
inline constexpr std::uint16_t ACC_STRICT = 0x0800;
inline constexpr std::uint16_t ACC_SYNTHETIC = 0x1000;
inline constexpr std::uint16_t ACC_ANNOTATION = 0x2000;
inline constexpr std::uint16_t ACC_ENUM = 0x4000;
inline constexpr std::uint16_t ACC_MODULE = 0x8000;  // classes; ACC_MANDATED on parameters

}  // namespace quillon
