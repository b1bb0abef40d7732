#pragma once
// The zip layer's own reading of an archive's structure: where the zip part
// begins, the central-directory records with the offsets of their local
// headers, and where each entry's stored data lies. libzip keeps those
// offsets to itself; the layer needs them to read every entry's data from
// exactly one place and to tell entries that share bytes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace quillon {

class TFileStream;

// The bytes of an archive, a file or a block in memory, read at any position.
class TArchiveBytes {
 public:
  explicit TArchiveBytes(std::unique_ptr<TFileStream> file);
  explicit TArchiveBytes(std::vector<std::uint8_t> bytes);
  ~TArchiveBytes();
  TArchiveBytes(const TArchiveBytes&) = delete;
  TArchiveBytes& operator=(const TArchiveBytes&) = delete;

  std::uint64_t Size() const { return size_; }
  // Reads up to `size` bytes at `position` and tells how many it read: fewer
  // at the end, and fewer when reading the file failed (ReadError says why).
  std::size_t ReadAt(std::uint64_t position, std::uint8_t* out, std::size_t size);
  // True when all `size` bytes are there.
  bool ReadExactly(std::uint64_t position, std::uint8_t* out, std::size_t size) {
    return ReadAt(position, out, size) == size;
  }
  // The errno of the last read of the file that failed, 0 when none did.
  platform::TSystemError ReadError() const;

 private:
  std::unique_ptr<TFileStream> file_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t size_ = 0;
};

// General-purpose flag bits of a directory record.
inline constexpr std::uint16_t kZipFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kZipFlagUtf8 = 0x0800;

// One central-directory record, its sizes widened by its Zip64 field.
struct TZipRecord {
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint32_t Crc = 0;
  std::uint64_t CompressedSize = 0;
  std::uint64_t Size = 0;
  std::uint32_t ExternalAttributes = 0;
  // Positions in the file (data ahead of the zip part counted).
  std::uint64_t RecordAt = 0;     // the directory record itself
  std::uint64_t LocalHeader = 0;  // the local header it points at
  // Where the stored data begins, after the local header's name and extra
  // field; absent when no local header stands at LocalHeader. Known once the
  // record is located (LocateRecords).
  std::optional<std::uint64_t> DataAt;
  // Its bytes, from the local header to the end of its data, overlap those of
  // a record before it in the directory. Known once the record is located.
  bool Overlaps = false;
  // The stored name: NameLength bytes at NameAt of the directory's Bytes.
  std::size_t NameAt = 0;
  std::uint16_t NameLength = 0;
};

struct TZipDirectory {
  // Where the zip part begins in the file: offsets in the archive count from
  // here. Not 0 only when data stands ahead of the zip part and the
  // archive's offsets do not count it.
  std::uint64_t Start = 0;
  std::vector<TZipRecord> Records;  // in directory order
  std::vector<std::uint8_t> Bytes;  // the central directory as stored

  std::string_view RawName(const TZipRecord& record) const {
    return {reinterpret_cast<const char*>(Bytes.data()) + record.NameAt, record.NameLength};
  }

  // The records before this index have their local headers read and their
  // overlaps marked.
  std::size_t Located = 0;
  // The spans (begin -> end) the located records cover, merged where they touch.
  std::map<std::uint64_t, std::uint64_t> Covered;
};

// Reads the last end record (and its Zip64 records) and the central
// directory it points at. Absent when there is no end record or its central
// directory cannot be read whole: the file is then for libzip to judge.
std::optional<TZipDirectory> ReadZipDirectory(TArchiveBytes& bytes);

// Reads the local headers of the records up to and including `last`, in
// directory order, and marks those that overlap a record before them. Done
// as the entries are read rather than all at once, so the archive is read
// in one pass: whether a record overlaps depends only on the records before it.
void LocateRecords(TArchiveBytes& bytes, TZipDirectory& directory, std::size_t last);

}  // namespace quillon
