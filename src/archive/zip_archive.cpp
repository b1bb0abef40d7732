#include "archive/zip_archive.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <zip.h>

#include "archive/libzip_loader.h"

#include "platform/out_of_memory.h"
#include "support/paths.h"
#include "support/streams.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::uint32_t kMsDosDirectoryBit = 0x10;
// What the inflate budget allows beyond the ratio, so that tiny archives
// are never judged by a rounding of their size.
constexpr std::uint64_t kInflateBudgetSlack = std::uint64_t{1} << 20;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

// Frees a libzip error record however the scope is left.
class ZipError {
 public:
  ZipError() { Zip().zip_error_init(&error_); }
  ~ZipError() { Zip().zip_error_fini(&error_); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  zip_error_t* get() { return &error_; }

 private:
  zip_error_t error_;
};

// Room enough for libzip's reading of the directory of a large archive
// (some 300 bytes an entry: 12,600 entries take under 4 MiB).
constexpr std::size_t kRoomToReadADirectory = std::size_t{16} << 20;

// An archive whose directory cannot be read.
[[noreturn]] void ThrowArchiveError(zip_error_t* error, const std::u16string& file_name) {
  const int code = Zip().zip_error_code_zip(error);
  switch (code) {
    case ZIP_ER_NOZIP:
      // libzip takes a directory it had no memory to read for no directory
      // at all: with the address space nearly used up, memory is the cause.
      if (platform::MemoryShort(kRoomToReadADirectory)) throw EOutOfMemory(kMsgOutOfMemory);
      throw EAbZipInvalid(kMsgNotAZip);
    case ZIP_ER_MEMORY:
      throw EOutOfMemory(kMsgOutOfMemory);
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
      if (Zip().zip_error_code_system(error) != 0)
        throw MakeOpenError(ExpandFileName(file_name),
                            platform::TSystemError::FromCode(Zip().zip_error_code_system(error)));
      break;
    default:
      break;
  }
  // A directory that is there but inconsistent, a multi-disk archive, ...:
  // libzip's own English text says which.
  throw EAbZipInvalid(u"Invalid file - " + FromUtf8(Zip().zip_error_strerror(error)));
}

// The zip part of the archive as libzip reads it: the bytes from `start` to
// the end, where libzip asks for them in pieces of a few dozen bytes (the
// file stream's read-ahead turns those into a few large reads). libzip
// refuses a whole archive when one record flagged as UTF-8 has a name or
// comment it does not take for UTF-8 (a control character is enough), so it
// is shown the records without that flag: the layer decodes those names
// itself, and what is wrong with one fails only its entry.
struct ZipPartSource {
  TArchiveBytes* bytes = nullptr;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  // Positions in the zip part of the flag bytes that hold the UTF-8 flag of
  // a directory record, ascending.
  std::vector<std::uint64_t> utf8_flags;
  int zip_error = ZIP_ER_OK;
  int system_error = 0;
};

constexpr std::uint8_t kUtf8FlagInHighByte = kZipFlagUtf8 >> 8;

zip_int64_t ZipPartCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<ZipPartSource*>(state);
  auto fail = [source](int zip_error, int system_error) -> zip_int64_t {
    source->zip_error = zip_error;
    source->system_error = system_error;
    return -1;
  };
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::uint64_t wanted = std::min<std::uint64_t>(length, source->size - std::min(source->offset, source->size));
      if (wanted == 0) return 0;
      auto* out = static_cast<std::uint8_t*>(data);
      const std::size_t done =
          source->bytes->ReadAt(source->start + source->offset, out, static_cast<std::size_t>(wanted));
      // Less than asked is the end of a file that became shorter, unless a read failed.
      if (done < wanted && source->bytes->ReadError()) return fail(ZIP_ER_READ, source->bytes->ReadError().Code());
      const auto first = std::lower_bound(source->utf8_flags.begin(), source->utf8_flags.end(), source->offset);
      for (auto at = first; at != source->utf8_flags.end() && *at < source->offset + done; ++at)
        out[*at - source->offset] &= static_cast<std::uint8_t>(~kUtf8FlagInHighByte);
      source->offset += done;
      return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) return fail(ZIP_ER_INVAL, 0);
      auto* st = static_cast<zip_stat_t*>(data);
      Zip().zip_stat_init(st);
      st->size = source->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
      if (length < 2 * sizeof(int)) return -1;
      auto* error = static_cast<int*>(data);
      error[0] = source->zip_error;
      error[1] = source->system_error;
      return 2 * sizeof(int);
    }
    case ZIP_SOURCE_FREE:
      delete source;
      return 0;
    case ZIP_SOURCE_SEEK: {
      if (length < sizeof(zip_source_args_seek_t)) return fail(ZIP_ER_INVAL, 0);
      const auto* seek = static_cast<const zip_source_args_seek_t*>(data);
      std::int64_t base = 0;
      if (seek->whence == SEEK_CUR) base = static_cast<std::int64_t>(source->offset);
      else if (seek->whence == SEEK_END) base = static_cast<std::int64_t>(source->size);
      else if (seek->whence != SEEK_SET) return fail(ZIP_ER_INVAL, 0);
      const std::int64_t target = base + seek->offset;
      // Past the end is allowed, as for a file: reads there deliver nothing.
      if (target < 0) return fail(ZIP_ER_INVAL, 0);
      source->offset = static_cast<std::uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source->offset);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      return fail(ZIP_ER_OPNOTSUPP, 0);
  }
}

}  // namespace

TAbInflateBudget::TAbInflateBudget(std::uint64_t archive_size)
    : left_(archive_size > (std::numeric_limits<std::uint64_t>::max() - kInflateBudgetSlack) / kMaxInflateRatio
                ? std::numeric_limits<std::uint64_t>::max()
                : archive_size * kMaxInflateRatio + kInflateBudgetSlack) {}

bool TAbInflateBudget::Take(std::uint64_t bytes) {
  if (bytes > left_) return false;
  left_ -= bytes;
  return true;
}

TAbZipArchive::TAbZipArchive(const std::u16string& AFileName) : file_name_(AFileName) {
  platform::TFile file = OpenFileForReading(file_name_);
  if (file.IsRegular()) {
    bytes_ = std::make_unique<TArchiveBytes>(std::make_unique<TFileStream>(std::move(file)));
    return;
  }
  // A pipe has no size to go by and cannot seek: what it delivers is the archive.
  std::vector<std::uint8_t> bytes;
  const platform::TSystemError error = ReadWholeFile(file, kMaxStreamedArchiveSize, bytes);
  file.Close();
  if (error == platform::TSystemError::FileTooLarge()) throw EAbZipInvalid(kMsgStreamedArchiveTooLarge);
  if (error) throw MakeOpenError(ExpandFileName(file_name_), error);
  bytes_ = std::make_unique<TArchiveBytes>(std::move(bytes));
}

TAbZipArchive::TAbZipArchive(std::u16string AFileName, std::vector<std::uint8_t> ABytes,
                             std::shared_ptr<TAbInflateBudget> ABudget)
    : file_name_(std::move(AFileName)),
      bytes_(std::make_unique<TArchiveBytes>(std::move(ABytes))),
      budget_(std::move(ABudget)) {}

TAbZipArchive::~TAbZipArchive() = default;

namespace {

// libzip's reading of an archive, held while Load runs; read-only, so
// discarding it writes nothing back.
struct ZipDiscard {
  void operator()(zip* archive) const { Zip().zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip, ZipDiscard>;

}  // namespace

void TAbZipArchive::Load(std::string_view AHeader) {
  if (loaded_) return;
  const std::uint64_t size = bytes_->Size();
  if (!budget_) budget_ = std::make_shared<TAbInflateBudget>(size);

  if (!AHeader.empty()) {
    std::vector<std::uint8_t> head(AHeader.size());
    if (!bytes_->ReadExactly(0, head.data(), head.size()) ||
        !std::equal(head.begin(), head.end(), AHeader.begin(), AHeader.end(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
      throw EAbZipInvalid(kMsgNotAZip);
  }
  // libzip refuses an empty file opened read-only; it is an archive without items.
  if (size == 0) return;

  directory_ = ReadZipDirectory(*bytes_);
  // Let go when Load ends: the layer needs libzip only to judge the archive
  // and to decode names, and the memory of its reading of the directory
  // (some 300 bytes an entry) is then reused for the entries read later.
  const ZipHandle archive(OpenSource());
  // From here on the layer reads every entry by its own records, which have
  // to be the ones libzip read: an archive where the two differ (a second
  // directory that libzip prefers) is refused.
  if (!SameDirectory(archive.get())) throw EAbZipInvalid(kMsgArchiveInconsistent);

  const std::vector<TZipRecord>& records = directory_->Records;
  items_.items_.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TZipRecord& record = records[i];
    std::u16string file_name;
    if ((record.Flags & kZipFlagUtf8) != 0) {
      file_name = FromUtf8(directory_->RawName(record));
    } else {
      // Not flagged: libzip tells UTF-8 from code page 437 and reads the
      // Unicode name a record may carry in its extra field.
      const char* name = Zip().zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
      if (name == nullptr) ThrowArchiveError(Zip().zip_get_error(archive.get()), file_name_);
      file_name = FromUtf8(name);
    }
    const bool is_directory = (record.ExternalAttributes & kMsDosDirectoryBit) != 0 ||
                              EndsWith(file_name, u"/") || EndsWith(file_name, u"\\");
    items_.items_.emplace_back(i, std::move(file_name), is_directory);
  }
  // The names are made; the records keep what reading the entries needs.
  directory_->Bytes = {};
  loaded_ = true;
}

zip* TAbZipArchive::OpenSource() {
  ZipError error;
  auto* state = new ZipPartSource;
  state->bytes = bytes_.get();
  state->start = directory_ ? directory_->Start : 0;
  state->size = bytes_->Size() - state->start;
  if (directory_) {
    for (const TZipRecord& record : directory_->Records)
      if ((record.Flags & kZipFlagUtf8) != 0) state->utf8_flags.push_back(record.RecordAt - state->start + 9);
  }
  zip_source_t* source = Zip().zip_source_function_create(ZipPartCallback, state, error.get());
  if (source == nullptr) {
    delete state;
    ThrowArchiveError(error.get(), file_name_);
  }
  zip* archive = Zip().zip_open_from_source(source, ZIP_RDONLY, error.get());
  if (archive == nullptr) {
    Zip().zip_source_free(source);
    ThrowArchiveError(error.get(), file_name_);
  }
  return archive;
}

bool TAbZipArchive::SameDirectory(zip* archive) const {
  const zip_int64_t count = Zip().zip_get_num_entries(archive, 0);
  if (!directory_ || count < 0 || static_cast<std::uint64_t>(count) != directory_->Records.size()) return false;
  for (std::size_t i = 0; i < directory_->Records.size(); ++i) {
    const TZipRecord& record = directory_->Records[i];
    zip_stat_t st;
    Zip().zip_stat_init(&st);
    if (Zip().zip_stat_index(archive, i, 0, &st) != 0 || st.size != record.Size ||
        st.comp_size != record.CompressedSize || st.crc != record.Crc)
      return false;
  }
  return true;
}

TAbRawEntry TAbZipArchive::ReadRawEntry(const TAbZipItem& Item) {
  if (!loaded_ || Item.Index() >= directory_->Records.size()) throw EAbZipInvalid(kMsgNotAZip);
  const TZipRecord& record = directory_->Records[Item.Index()];

  // Refused before any data is read: an encrypted entry, or a method we do not read.
  if ((record.Flags & kZipFlagEncrypted) != 0) throw EAbZipEncrypted(kMsgEncrypted);
  if (record.Method != kMethodStored && record.Method != kMethodDeflated) {
    std::u16string message = u"Unsupported compression method ";
    message += Ascii(std::to_string(record.Method));
    throw EAbZipInvalidMethod(message);
  }

  // The declared sizes are only claims: they bound what is held and read,
  // and the data has to match them exactly.
  TAbRawEntry entry;
  entry.Method = record.Method == kMethodStored ? TAbStoredMethod::Stored : TAbStoredMethod::Deflated;
  entry.DeclaredSize = record.Size;
  entry.Crc = record.Crc;
  if (entry.DeclaredSize > kMaxEntrySize) throw EAbInflateError(kMsgEntryTooLarge);
  // One byte beyond the declared size shows stored data that is too long; no
  // deflate encoder needs a quarter more than the data (stored blocks add five
  // bytes in 64 KiB, fixed codes an eighth), so bytes past that are not read.
  const std::uint64_t limit = entry.Method == TAbStoredMethod::Stored
                                  ? entry.DeclaredSize + 1
                                  : entry.DeclaredSize + entry.DeclaredSize / 4 + 64 * 1024;
  const std::uint64_t wanted = std::min<std::uint64_t>(record.CompressedSize, limit);

  // No byte of the archive is read for two entries, and all entries together
  // inflate to no more than the budget: a directory that points many records
  // at the same data would otherwise cost time in proportion to the records
  // times the data.
  LocateRecords(*bytes_, *directory_, Item.Index());
  if (record.Overlaps) throw EAbInflateError(kMsgEntryOverlaps);
  if (!record.DataAt) throw EAbInflateError(kMsgInflateFailed);  // no local header where the record points
  if (!budget_->Take(entry.DeclaredSize)) throw EAbInflateError(kMsgArchiveInflatesTooMuch);

  entry.Data.resize(static_cast<std::size_t>(wanted));
  const std::size_t got = bytes_->ReadAt(*record.DataAt, entry.Data.data(), entry.Data.size());
  if (got < wanted) {
    if (bytes_->ReadError()) throw EAbInflateError(kMsgInflateFailed);
    // The archive ends inside the entry's data.
    throw EAbInflateError(kMsgEntryTruncated);
  }
  return entry;
}

void TAbZipArchive::UnzipToStream(const TAbZipItem& Item, TMemoryStream& OutStream) {
  InflateRawEntry(ReadRawEntry(Item), OutStream);
}

}  // namespace quillon
