#pragma once
// The zip layer the archive walker reads JAR files through: a read-only
// archive (a file, or bytes in memory), its directory in stored order, and
// the reading of one entry in two steps: its stored bytes, read on the
// walking thread with every check that needs the archive, and their inflate
// (archive/entry_inflate.h), which any thread may run. libzip judges the
// container and decodes its names; the layer reads the directory records,
// the local headers (as the entries are read, so the file is read once) and
// the entries' data itself (archive/zip_directory.h), and adds the error
// kinds users see and the bounds on what a hostile archive can make the
// program hold or do.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/entry_inflate.h"
#include "archive/zip_directory.h"
#include "support/errors.h"

struct zip;

namespace quillon {

class TMemoryStream;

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

// An archive that is not a regular file (a pipe, a FIFO) is read into memory
// first, up to this many bytes.
inline constexpr std::uint64_t kMaxStreamedArchiveSize = std::uint64_t{1} << 30;
// Deflate cannot come out more than about 1032 times its size.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

inline constexpr char16_t kMsgStreamedArchiveTooLarge[] =
    u"Invalid file - an archive read from a pipe may hold at most 1 GiB";
inline constexpr char16_t kMsgEntryOverlaps[] = u"Damaged entry - data overlaps other entries";
inline constexpr char16_t kMsgArchiveInconsistent[] = u"Invalid file - Zip archive inconsistent";
inline constexpr char16_t kMsgArchiveInflatesTooMuch[] =
    u"Damaged entry - archive inflates to more than 1032 times its size";

// What the entries of one archive file, nested archives included, may inflate
// to in all: 1032 times the file's size. Entries whose data do not overlap
// never come near it; it keeps the work of any archive proportional to its
// size, also where an archive nested in it inflates to far more than the
// file, whose entries then draw on the same budget. Used on the walking
// thread only.
class TAbInflateBudget {
 public:
  explicit TAbInflateBudget(std::uint64_t archive_size);
  // Takes `bytes`; false, taking nothing, when fewer are left.
  bool Take(std::uint64_t bytes);

 private:
  std::uint64_t left_;
};

class TAbZipArchive {
 public:
  // Opens the file read-only. Raises EFOpenError ("Datei <full path> kann
  // nicht geöffnet werden. <reason>") when it cannot, a folder included. A
  // file that is not a regular file is read into memory here, and raises
  // EAbZipInvalid when it holds more than kMaxStreamedArchiveSize bytes.
  explicit TAbZipArchive(const std::u16string& AFileName);
  // An archive held in memory (an entry of another archive), named
  // `AFileName` in messages. With a budget, its entries draw on that one.
  TAbZipArchive(std::u16string AFileName, std::vector<std::uint8_t> ABytes,
                std::shared_ptr<TAbInflateBudget> ABudget = nullptr);
  ~TAbZipArchive();
  TAbZipArchive(const TAbZipArchive&) = delete;
  TAbZipArchive& operator=(const TAbZipArchive&) = delete;

  // Reads the central directory into ItemList, in stored order. Raises
  // EAbZipInvalid ("Invalid file - not a PKZip file") when the file holds no
  // end-of-central-directory record, or does not begin with `AHeader`, and
  // with libzip's message when the directory is damaged; a file of length 0
  // loads with no items. Data ahead of the zip archive (a launcher script, a
  // header) is passed over as unzip does, whether or not the archive's
  // offsets count it. What one record holds (its name, its comment) fails
  // only that entry, when it is read.
  void Load(std::string_view AHeader = {});

  const std::u16string& FileName() const { return file_name_; }
  const TAbZipItemList& ItemList() const { return items_; }
  const std::shared_ptr<TAbInflateBudget>& Budget() const { return budget_; }

  // Reads `Item`'s stored bytes (one of ItemList). Raises
  // EAbZipInvalidMethod for a method other than stored and deflate,
  // EAbZipEncrypted for an encrypted entry, and EAbInflateError for a
  // declared size above kMaxEntrySize, for an entry whose bytes (local header
  // and data) share any byte with those of an entry before it in the
  // directory, for data that would exhaust the inflate budget, and for data
  // that cannot be read.
  TAbRawEntry ReadRawEntry(const TAbZipItem& Item);

  // ReadRawEntry, then InflateRawEntry into `OutStream` (nothing for an
  // empty entry), with the errors of both.
  void UnzipToStream(const TAbZipItem& Item, TMemoryStream& OutStream);

 private:
  // libzip's reading of the archive (never null; raises when it fails).
  zip* OpenSource();
  bool SameDirectory(zip* archive) const;

  std::u16string file_name_;
  std::unique_ptr<TArchiveBytes> bytes_;
  bool loaded_ = false;
  TAbZipItemList items_;
  std::shared_ptr<TAbInflateBudget> budget_;
  std::optional<TZipDirectory> directory_;  // the layer's own reading of it
};

// The unzip-to-stream routine, as the walker calls it.
inline void UnzipToStream(TAbZipArchive& Sender, const TAbZipItem& Item, TMemoryStream& OutStream) {
  Sender.UnzipToStream(Item, OutStream);
}

}  // namespace quillon
