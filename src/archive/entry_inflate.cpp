#include "archive/entry_inflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "archive/libzip_loader.h"
#include "support/streams.h"

namespace quillon {

namespace {

enum class Outcome { Whole, Short, TooLong, Damaged };

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One per thread: a decompressor is not to be shared between threads, and
// allocating one per entry would cost more than small entries take to inflate.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) throw EOutOfMemory(kMsgOutOfMemory);
  return decompressor.get();
}

// The streaming inflater, asked only about data the whole-buffer inflater
// refused: it tells data that stops early from data that is wrong, which the
// whole-buffer inflater reports alike, and it decides any stream the two
// would read differently the way earlier versions of this program did.
Outcome InflateStreaming(const TAbRawEntry& entry, std::uint8_t* out, std::size_t& produced) {
  const LibZ& z = Zlib();
  z_stream stream{};
  if (z.inflateInit2_(&stream, -MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
    throw EOutOfMemory(kMsgOutOfMemory);
  struct End {
    const LibZ& z;
    z_stream& stream;
    ~End() { z.inflateEnd(&stream); }
  } end{z, stream};

  // The data may pass 4 GiB in theory, and avail_in is 32 bits wide.
  const std::uint8_t* in = entry.Data.data();
  std::size_t in_left = entry.Data.size();
  const auto declared = static_cast<std::size_t>(entry.DeclaredSize);
  std::uint8_t spare = 0;
  bool past_declared = false;
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(declared);
  for (;;) {
    if (stream.avail_in == 0 && in_left > 0) {
      const std::size_t n = std::min<std::size_t>(in_left, std::size_t{1} << 30);
      stream.next_in = const_cast<Bytef*>(in);
      stream.avail_in = static_cast<uInt>(n);
      in += n;
      in_left -= n;
    }
    // Once the declared size is there, one more byte shows data beyond it.
    if (stream.avail_out == 0 && !past_declared) {
      past_declared = true;
      stream.next_out = &spare;
      stream.avail_out = 1;
    }
    const int result = z.inflate(&stream, Z_NO_FLUSH);
    if (past_declared && stream.avail_out == 0) return Outcome::TooLong;
    produced = past_declared ? declared : static_cast<std::size_t>(stream.next_out - out);
    if (result == Z_STREAM_END) return produced < declared ? Outcome::Short : Outcome::Whole;
    if (result == Z_OK) continue;
    if (result == Z_BUF_ERROR && stream.avail_in == 0 && in_left == 0) return Outcome::Short;
    return Outcome::Damaged;
  }
}

Outcome Inflate(const TAbRawEntry& entry, std::uint8_t* out) {
  const auto declared = static_cast<std::size_t>(entry.DeclaredSize);
  if (entry.Method == TAbStoredMethod::Stored) {
    if (entry.Data.size() > declared) return Outcome::TooLong;
    std::copy(entry.Data.begin(), entry.Data.end(), out);
    return entry.Data.size() < declared ? Outcome::Short : Outcome::Whole;
  }
  std::size_t produced = 0;
  switch (libdeflate_deflate_decompress_ex(ThreadDecompressor(), entry.Data.data(), entry.Data.size(), out,
                                           declared, nullptr, &produced)) {
    case LIBDEFLATE_SUCCESS:
      return produced < declared ? Outcome::Short : Outcome::Whole;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return Outcome::TooLong;
    default:
      return InflateStreaming(entry, out, produced);
  }
}

}  // namespace

std::vector<std::uint8_t> InflateRawEntry(const TAbRawEntry& AEntry) {
  if (AEntry.DeclaredSize > kMaxEntrySize) throw EAbInflateError(kMsgEntryTooLarge);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(AEntry.DeclaredSize));
  switch (Inflate(AEntry, bytes.data())) {
    case Outcome::Whole:
      break;
    case Outcome::Short:
      throw EAbInflateError(kMsgEntryTruncated);
    case Outcome::TooLong:
      throw EAbInflateError(kMsgEntryTooLong);
    case Outcome::Damaged:
      throw EAbInflateError(kMsgInflateFailed);
  }
  if (libdeflate_crc32(0, bytes.data(), bytes.size()) != AEntry.Crc) throw EAbZipBadCRC(kMsgBadCrc);
  return bytes;
}

void InflateRawEntry(const TAbRawEntry& AEntry, TMemoryStream& AOutStream) {
  std::vector<std::uint8_t> bytes = InflateRawEntry(AEntry);
  if (AOutStream.Size() == 0) {
    AOutStream = TMemoryStream(std::move(bytes));
    AOutStream.Seek(0, SeekOrigin::End);
  } else {
    AOutStream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
}

}  // namespace quillon
