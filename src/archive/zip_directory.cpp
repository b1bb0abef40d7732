#include "archive/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/streams.h"

namespace quillon {

namespace {

// Record sizes of the end of a zip archive.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kTailSize = kEndRecordSize + kMaxCommentSize + kZip64LocatorSize + kZip64EndRecordSize;
constexpr std::size_t kDirectoryRecordSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

std::uint64_t GetLE(const std::uint8_t* at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | at[i];
  return value;
}

bool HasSignature(const std::uint8_t* at, std::uint8_t a, std::uint8_t b) {
  return at[0] == 'P' && at[1] == 'K' && at[2] == a && at[3] == b;
}

std::uint64_t SaturatedAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// What an end record (and the Zip64 records ahead of it) says of the
// central directory.
struct DirectoryClaim {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;       // from the start of the zip part
  std::uint64_t directory_end = 0;  // where the central directory ends in the file
};

// The claim of the end record at `i` of the tail; absent when its sizes need
// a Zip64 record that is not there.
std::optional<DirectoryClaim> ClaimAt(const std::uint8_t* tail, std::size_t i, std::uint64_t tail_start) {
  const std::uint8_t* end = tail + i;
  DirectoryClaim claim;
  claim.entries = GetLE(end + 10, 2);
  claim.size = GetLE(end + 12, 4);
  claim.offset = GetLE(end + 16, 4);
  claim.directory_end = tail_start + i;
  // 0xFFFF entries may be just that many; a size or offset of 4 GiB - 1 is no real one.
  const bool saturated = claim.size == 0xFFFFFFFF || claim.offset == 0xFFFFFFFF;
  if (i >= kZip64LocatorSize && HasSignature(end - kZip64LocatorSize, 6, 7)) {
    claim.directory_end -= kZip64LocatorSize;
    if (i >= kZip64LocatorSize + kZip64EndRecordSize &&
        HasSignature(end - kZip64LocatorSize - kZip64EndRecordSize, 6, 6)) {
      const std::uint8_t* record = end - kZip64LocatorSize - kZip64EndRecordSize;
      claim.entries = GetLE(record + 32, 8);
      claim.size = GetLE(record + 40, 8);
      claim.offset = GetLE(record + 48, 8);
      claim.directory_end -= kZip64EndRecordSize;
      return claim;
    }
  }
  if (saturated) return std::nullopt;
  return claim;
}

// The `index`-th value of the Zip64 field among the extra data, absent when
// they hold no such field or it is too short.
std::optional<std::uint64_t> Zip64Value(const std::uint8_t* extra, std::size_t size, std::size_t index) {
  for (std::size_t at = 0; at + 4 <= size;) {
    const std::uint64_t id = GetLE(extra + at, 2);
    const std::size_t length = static_cast<std::size_t>(GetLE(extra + at + 2, 2));
    if (length > size - at - 4) return std::nullopt;
    if (id == kZip64ExtraId) {
      if ((index + 1) * 8 > length) return std::nullopt;
      return GetLE(extra + at + 4 + index * 8, 8);
    }
    at += 4 + length;
  }
  return std::nullopt;
}

// The records of a central directory read whole into `bytes`; absent when
// fewer than `entries` records stand in it or a wide size lacks its Zip64 field.
std::optional<std::vector<TZipRecord>> ParseRecords(const std::vector<std::uint8_t>& bytes, std::uint64_t entries,
                                                    std::uint64_t start, std::uint64_t directory_at) {
  std::vector<TZipRecord> records;
  records.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entries, bytes.size() / kDirectoryRecordSize)));
  std::size_t at = 0;
  for (std::uint64_t n = 0; n < entries; ++n) {
    if (bytes.size() - at < kDirectoryRecordSize) return std::nullopt;
    const std::uint8_t* record = bytes.data() + at;
    if (!HasSignature(record, 1, 2)) return std::nullopt;
    const std::size_t name_length = static_cast<std::size_t>(GetLE(record + 28, 2));
    const std::size_t extra_length = static_cast<std::size_t>(GetLE(record + 30, 2));
    const std::size_t comment_length = static_cast<std::size_t>(GetLE(record + 32, 2));
    const std::size_t length = kDirectoryRecordSize + name_length + extra_length + comment_length;
    if (bytes.size() - at < length) return std::nullopt;

    TZipRecord r;
    r.Flags = static_cast<std::uint16_t>(GetLE(record + 8, 2));
    r.Method = static_cast<std::uint16_t>(GetLE(record + 10, 2));
    r.Crc = static_cast<std::uint32_t>(GetLE(record + 16, 4));
    r.CompressedSize = GetLE(record + 20, 4);
    r.Size = GetLE(record + 24, 4);
    r.ExternalAttributes = static_cast<std::uint32_t>(GetLE(record + 38, 4));
    std::uint64_t offset = GetLE(record + 42, 4);
    // A Zip64 field holds the wide values of the saturated ones, in this order.
    const std::uint8_t* extra = record + kDirectoryRecordSize + name_length;
    std::size_t wide = 0;
    for (std::uint64_t* value : {&r.Size, &r.CompressedSize, &offset}) {
      if (*value != 0xFFFFFFFF) continue;
      const std::optional<std::uint64_t> widened = Zip64Value(extra, extra_length, wide++);
      if (!widened) return std::nullopt;
      *value = *widened;
    }
    r.RecordAt = directory_at + at;
    r.LocalHeader = SaturatedAdd(start, offset);
    r.NameAt = at + kDirectoryRecordSize;
    r.NameLength = static_cast<std::uint16_t>(name_length);
    records.push_back(std::move(r));
    at += length;
  }
  return records;
}

// The directory an end-record claim describes, with the zip part starting at `start`.
std::optional<TZipDirectory> ReadDirectory(TArchiveBytes& bytes, const DirectoryClaim& claim, std::uint64_t start) {
  const std::uint64_t directory_at = SaturatedAdd(start, claim.offset);
  if (directory_at > claim.directory_end || claim.size > claim.directory_end - directory_at) return std::nullopt;
  TZipDirectory directory;
  directory.Start = start;
  directory.Bytes.resize(static_cast<std::size_t>(claim.size));
  if (!bytes.ReadExactly(directory_at, directory.Bytes.data(), directory.Bytes.size())) return std::nullopt;
  std::optional<std::vector<TZipRecord>> records = ParseRecords(directory.Bytes, claim.entries, start, directory_at);
  if (!records) return std::nullopt;
  directory.Records = std::move(*records);
  return directory;
}

}  // namespace

TArchiveBytes::TArchiveBytes(std::unique_ptr<TFileStream> file)
    : file_(std::move(file)), size_(static_cast<std::uint64_t>(file_->Size())) {}

TArchiveBytes::TArchiveBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}

TArchiveBytes::~TArchiveBytes() = default;

std::size_t TArchiveBytes::ReadAt(std::uint64_t position, std::uint8_t* out, std::size_t size) {
  if (size == 0 || position >= size_) return 0;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - position));
  if (!file_) {
    std::memcpy(out, bytes_.data() + position, wanted);
    return wanted;
  }
  file_->SetPosition(static_cast<std::int64_t>(position));
  const std::int64_t got = file_->Read(out, static_cast<std::int64_t>(wanted));
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

platform::TSystemError TArchiveBytes::ReadError() const { return file_ ? file_->ReadError() : platform::TSystemError(); }

std::optional<TZipDirectory> ReadZipDirectory(TArchiveBytes& bytes) {
  const std::uint64_t size = bytes.Size();
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailSize));
  if (tail_size < kEndRecordSize) return std::nullopt;
  std::vector<std::uint8_t> tail(tail_size);
  const std::uint64_t tail_start = size - tail_size;
  if (!bytes.ReadExactly(tail_start, tail.data(), tail_size)) return std::nullopt;

  // The last end record whose comment fits, as unzip takes it. Only that one:
  // trying every signature in the tail could read a directory as large as
  // the file thousands of times.
  for (std::size_t i = tail_size - kEndRecordSize + 1; i-- > 0;) {
    if (!HasSignature(tail.data() + i, 5, 6)) continue;
    if (i + kEndRecordSize + GetLE(tail.data() + i + 20, 2) > tail_size) continue;
    const std::optional<DirectoryClaim> claim = ClaimAt(tail.data(), i, tail_start);
    if (!claim || claim->offset > claim->directory_end || claim->size > claim->directory_end - claim->offset)
      return std::nullopt;
    // Data ahead of the zip part whose offsets do not count it shows as a gap
    // between where the directory ends and where its offsets say it does; as
    // unzip does, the zip part is taken to start after that data. Offsets
    // that count it (or a gap for other reasons) leave the start at 0.
    const std::uint64_t gap = claim->directory_end - claim->offset - claim->size;
    std::optional<TZipDirectory> directory;
    if (gap != 0 && claim->size != 0) directory = ReadDirectory(bytes, *claim, gap);
    if (!directory) directory = ReadDirectory(bytes, *claim, 0);
    return directory;
  }
  return std::nullopt;
}

void LocateRecords(TArchiveBytes& bytes, TZipDirectory& directory, std::size_t last) {
  std::vector<TZipRecord>& records = directory.Records;
  std::map<std::uint64_t, std::uint64_t>& covered = directory.Covered;
  std::uint8_t header[kLocalHeaderSize];
  for (; directory.Located <= last && directory.Located < records.size(); ++directory.Located) {
    TZipRecord& record = records[directory.Located];
    // Where its data begins, after its local header.
    if (bytes.ReadExactly(record.LocalHeader, header, sizeof header) && HasSignature(header, 3, 4))
      record.DataAt =
          SaturatedAdd(record.LocalHeader, kLocalHeaderSize + GetLE(header + 26, 2) + GetLE(header + 28, 2));

    // Whether its bytes, from the local header to the end of its data, share
    // one with those of a record before it: of two such entries the first is
    // read and the second is not. A record whose local header is missing
    // claims only the header's fixed part.
    const std::uint64_t begin = record.LocalHeader;
    const std::uint64_t end = record.DataAt ? SaturatedAdd(*record.DataAt, record.CompressedSize)
                                            : SaturatedAdd(begin, kLocalHeaderSize);
    auto next = covered.upper_bound(begin);
    if (next != covered.begin() && std::prev(next)->second > begin) record.Overlaps = true;
    if (next != covered.end() && next->first < end) record.Overlaps = true;
    // Add the span, merging it with every span it touches.
    std::uint64_t merged_begin = begin;
    std::uint64_t merged_end = end;
    if (next != covered.begin() && std::prev(next)->second >= begin) {
      --next;
      merged_begin = next->first;
      merged_end = std::max(merged_end, next->second);
    }
    while (next != covered.end() && next->first <= merged_end) {
      merged_end = std::max(merged_end, next->second);
      next = covered.erase(next);
    }
    covered[merged_begin] = merged_end;
  }
}

}  // namespace quillon
