#include "generator/unit/guid.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <sha1.h>

#include "platform/random.h"
#include "support/format.h"
#include "support/text.h"

namespace quillon {

namespace {

// Quillon's namespace for name-based GUIDs; fixed for good, as every
// library unit's GUIDs derive from it.
constexpr std::array<std::uint8_t, 16> kNamespace = {0x3C, 0x1F, 0x9E, 0x52, 0x7A, 0x04, 0x4B, 0xD1,
                                                     0x8E, 0x6C, 0x25, 0xF0, 0x93, 0x1D, 0x4A, 0x67};

void AppendRegistryForm(std::u16string& out, std::array<std::uint8_t, 16> bytes, std::uint8_t version) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | (version << 4));
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  out.reserve(out.size() + 38);  // "{8-4-4-4-12}": grown once, not per character
  out.push_back(u'{');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back(u'-');
    out.push_back(kHexDigits[bytes[i] >> 4]);
    out.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  out.push_back(u'}');
}

}  // namespace

void AppendNewGuid(std::u16string& out) {
  // The operating system's random bytes, taken a block at a time: two GUIDs
  // per unit would otherwise cost two system calls per unit.
  thread_local std::array<std::uint8_t, 4096> pool;
  thread_local std::size_t used = pool.size();
  if (used == pool.size()) {
    platform::FillRandom(pool.data(), pool.size());
    used = 0;
  }
  std::array<std::uint8_t, 16> bytes;
  std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), bytes.size(), bytes.begin());
  // Each random byte serves one GUID only.
  std::fill_n(pool.begin() + static_cast<std::ptrdiff_t>(used), bytes.size(), std::uint8_t{0});
  used += bytes.size();
  AppendRegistryForm(out, bytes, 4);
}

void AppendNameGuid(std::u16string& out, std::u16string_view name) {
  const std::string utf8 = ToUtf8(name);
  SHA1_CTX context;
  SHA1Init(&context);
  SHA1Update(&context, kNamespace.data(), kNamespace.size());
  SHA1Update(&context, reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
  std::uint8_t digest[SHA1_DIGEST_LENGTH];
  SHA1Final(digest, &context);
  std::array<std::uint8_t, 16> bytes;
  std::copy(digest, digest + bytes.size(), bytes.begin());
  AppendRegistryForm(out, bytes, 5);
}

std::u16string NameGuidText(std::u16string_view name) {
  std::u16string out;
  AppendNameGuid(out, name);
  return out;
}

std::u16string NewGuidText() {
  std::u16string out;
  AppendNewGuid(out);
  return out;
}

}  // namespace quillon
