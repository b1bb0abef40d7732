/*
 * Makes version 4 GUID text. FillRandom supplies 16 bytes, and AppendNewGuid sets the version and
 * variant bits, then writes the bytes as braced upper-case hex in groups of 8-4-4-4-12 digits.
 */
#include "generator/guid.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>
#include <sys/random.h>

namespace quillon {

namespace {

void FillRandom(std::uint8_t* bytes, std::size_t count) {
  std::size_t filled = 0;
  // Short reads and EINTR keep the loop going. Any other error leaves the remaining bytes to
  // std::random_device.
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

}  // namespace

void AppendNewGuid(std::u16string& out) {
  std::array<std::uint8_t, 16> bytes;
  FillRandom(bytes.data(), bytes.size());
  // Byte 6's high nibble is the first digit of the third group, so that group always starts with
  // 4.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  out.push_back(u'{');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back(u'-');
    // Each byte becomes two digits, high nibble first.
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  out.push_back(u'}');
}

std::u16string NewGuidText() {
  std::u16string out;
  AppendNewGuid(out);
  return out;
}

}  // namespace quillon
