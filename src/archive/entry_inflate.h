#pragma once
// One zip entry as it is stored (its compressed bytes and what the central
// directory declares about them) and the inflate that turns it into the
// entry's bytes. The inflate touches no archive and no shared state, so any
// thread may run it on an entry that another thread read.

#include <cstdint>
#include <vector>

#include "support/errors.h"

namespace quillon {

class TMemoryStream;

// Entries declaring more than this many uncompressed bytes are refused as
// damaged: no single class file comes near it, and it caps what one hostile
// entry can make the program allocate. A zip bomb that declares just under
// the cap is read up to it, so the cap is what keeps a run below 256 MiB.
inline constexpr std::uint64_t kMaxEntrySize = std::uint64_t{64} << 20;

// Messages of the zip layer's errors.
inline constexpr char16_t kMsgNotAZip[] = u"Invalid file - not a PKZip file";
inline constexpr char16_t kMsgBadCrc[] = u"CRC-32 mismatch - entry data is damaged";
inline constexpr char16_t kMsgEncrypted[] = u"Encrypted entry - no password supplied";
inline constexpr char16_t kMsgInflateFailed[] = u"Damaged entry - data cannot be decompressed";
inline constexpr char16_t kMsgEntryTruncated[] = u"Damaged entry - data ends before its declared size";
inline constexpr char16_t kMsgEntryTooLong[] = u"Damaged entry - data exceeds its declared size";
inline constexpr char16_t kMsgEntryTooLarge[] = u"Damaged entry - declared size exceeds 64 MiB";
// EAbZipInvalidMethod: "Unsupported compression method <n>".

enum class TAbStoredMethod : std::uint8_t { Stored, Deflated };

struct TAbRawEntry {
  TAbStoredMethod Method = TAbStoredMethod::Stored;
  std::uint64_t DeclaredSize = 0;  // at most kMaxEntrySize
  std::uint32_t Crc = 0;           // CRC-32 the central directory declares
  // The bytes as stored. For a stored entry no more than DeclaredSize + 1
  // (one byte more shows data beyond the declared size); for a deflated one
  // no more than a deflate stream of DeclaredSize bytes can need.
  std::vector<std::uint8_t> Data;
};

// The entry's bytes, exactly DeclaredSize of them, CRC-32 checked. Raises
// EAbZipBadCRC for a checksum mismatch and EAbInflateError for damaged
// data, data that ends before the declared size or goes beyond it.
std::vector<std::uint8_t> InflateRawEntry(const TAbRawEntry& AEntry);

// The same, appended to `AOutStream` (an empty stream takes over the block
// without a copy); the position ends after the data. Nothing is written when
// it raises.
void InflateRawEntry(const TAbRawEntry& AEntry, TMemoryStream& AOutStream);

}  // namespace quillon
