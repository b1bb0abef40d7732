#pragma once
// The zip layer the archive walker reads JAR files through: a read-only
// archive, its directory in stored order, and extraction of one entry into
// memory. libzip does the container and the decompression; this layer adds
// the error kinds users see and the memory bound for hostile entries.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/errors.h"

struct zip;

namespace quillon {

class TMemoryStream;
class TAbZipArchive;

// One central-directory record.
class TAbZipItem {
 public:
  TAbZipItem(std::uint64_t index, std::u16string file_name, bool is_directory)
      : index_(index), file_name_(std::move(file_name)), is_directory_(is_directory) {}

  // The stored name, with its folder part and "/" separators: UTF-8 when the
  // entry is flagged or recognised as UTF-8, code page 437 otherwise.
  const std::u16string& FileName() const { return file_name_; }
  // The MS-DOS directory bit (0x10) of the external attributes, or a name
  // ending in "/" or "\".
  bool IsDirectory() const { return is_directory_; }
  // Position in the central directory; extraction goes by this, never by
  // name, so entries whose names differ only in case are all reachable.
  std::uint64_t Index() const { return index_; }

 private:
  std::uint64_t index_;
  std::u16string file_name_;
  bool is_directory_;
};

class TAbZipItemList {
 public:
  std::size_t Count() const { return items_.size(); }
  const TAbZipItem& operator[](std::size_t index) const { return items_.at(index); }

 private:
  friend class TAbZipArchive;
  std::vector<TAbZipItem> items_;
};

// Called by ExtractToStream with the archive, the item and the target stream.
using TAbExtractToStreamHelper =
    std::function<void(TAbZipArchive& Sender, const TAbZipItem& Item, TMemoryStream& OutStream)>;
// Told about every error raised inside the extraction helper.
using TAbProcessItemFailureEvent =
    std::function<void(TAbZipArchive& Sender, const TAbZipItem& Item, const Exception& Error)>;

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

class TAbZipArchive {
 public:
  // Opens the file read-only. Raises EFOpenError ("Datei <full path> kann
  // nicht geöffnet werden. <reason>") when it cannot, a folder included.
  explicit TAbZipArchive(const std::u16string& AFileName);
  ~TAbZipArchive();
  TAbZipArchive(const TAbZipArchive&) = delete;
  TAbZipArchive& operator=(const TAbZipArchive&) = delete;

  // Reads the central directory into ItemList, in stored order. Raises
  // EAbZipInvalid ("Invalid file - not a PKZip file") when the file holds no
  // end-of-central-directory record; a file of length 0 loads with no items.
  void Load();

  const std::u16string& FileName() const { return file_name_; }
  const TAbZipItemList& ItemList() const { return items_; }

  const TAbExtractToStreamHelper& ExtractToStreamHelper() const { return extract_helper_; }
  void SetExtractToStreamHelper(TAbExtractToStreamHelper helper) { extract_helper_ = std::move(helper); }
  const TAbProcessItemFailureEvent& OnProcessItemFailure() const { return on_item_failure_; }
  void SetOnProcessItemFailure(TAbProcessItemFailureEvent event) { on_item_failure_ = std::move(event); }

  // Runs the extraction helper for `Item` (one of ItemList) and `OutStream`.
  // Every error the helper raises is caught and passed to OnProcessItemFailure
  // (dropped when that is unset); it never leaves this call. Memory
  // exhaustion counts as EOutOfMemory ("Zu wenig Arbeitsspeicher").
  void ExtractToStream(const TAbZipItem& Item, TMemoryStream& OutStream);

  // Decompresses `Item` and appends its bytes to `OutStream` (nothing for an
  // empty entry). Stored and deflate entries are read, CRC-32 checked.
  // Raises EAbZipInvalidMethod for any other method, EAbZipEncrypted for an
  // encrypted entry, EAbZipBadCRC for a checksum mismatch and EAbInflateError
  // for damaged or truncated data, data beyond the declared size and a
  // declared size above kMaxEntrySize. The stream is reserved to the declared
  // size once and never grows past it.
  void UnzipToStream(const TAbZipItem& Item, TMemoryStream& OutStream);

 private:
  void ReportItemFailure(const TAbZipItem& item, const Exception& error);

  std::u16string file_name_;
  int fd_ = -1;  // owned until Load hands it to libzip
  std::int64_t file_size_ = 0;
  zip* archive_ = nullptr;
  TAbZipItemList items_;
  TAbExtractToStreamHelper extract_helper_;
  TAbProcessItemFailureEvent on_item_failure_;
};

// The unzip-to-stream routine, as the extraction helper calls it.
inline void UnzipToStream(TAbZipArchive& Sender, const TAbZipItem& Item, TMemoryStream& OutStream) {
  Sender.UnzipToStream(Item, OutStream);
}

}  // namespace quillon
