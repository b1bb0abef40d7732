#include "archive/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "archive/libzip_loader.h"

#include "support/paths.h"
#include "support/streams.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::uint32_t kMsDosDirectoryBit = 0x10;
// What the inflate budget allows beyond the ratio, so that tiny archives
// are never judged by a rounding of their size.
constexpr std::uint64_t kInflateBudgetSlack = std::uint64_t{1} << 20;

// Record sizes of the end of a zip archive.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kTailSize = kEndRecordSize + kMaxCommentSize + kZip64LocatorSize + kZip64EndRecordSize;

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

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { Zip().zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// An archive whose directory cannot be read.
[[noreturn]] void ThrowArchiveError(zip_error_t* error, const std::u16string& file_name) {
  const int code = Zip().zip_error_code_zip(error);
  switch (code) {
    case ZIP_ER_NOZIP:
      throw EAbZipInvalid(kMsgNotAZip);
    case ZIP_ER_MEMORY:
      throw EOutOfMemory(kMsgOutOfMemory);
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
      if (Zip().zip_error_code_system(error) != 0)
        throw MakeOpenError(ExpandFileName(file_name), Zip().zip_error_code_system(error));
      break;
    default:
      break;
  }
  // A directory that is there but inconsistent, a multi-disk archive, ...:
  // libzip's own English text says which.
  throw EAbZipInvalid(u"Invalid file - " + FromUtf8(Zip().zip_error_strerror(error)));
}

// An entry whose stored bytes cannot be read; `code` is libzip's error code.
[[noreturn]] void ThrowEntryError(int code) {
  switch (code) {
    case ZIP_ER_CRC:
      throw EAbZipBadCRC(kMsgBadCrc);
    case ZIP_ER_COMPNOTSUPP:
      throw EAbZipInvalidMethod(u"Unsupported compression method");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      throw EAbZipEncrypted(kMsgEncrypted);
    case ZIP_ER_MEMORY:
      throw EOutOfMemory(kMsgOutOfMemory);
    default:
      // Inconsistent headers, reads past the end of the file.
      throw EAbInflateError(kMsgInflateFailed);
  }
}

std::uint64_t GetLE(const std::uint8_t* at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | at[i];
  return value;
}

bool HasSignature(const std::uint8_t* at, std::uint8_t a, std::uint8_t b) {
  return at[0] == 'P' && at[1] == 'K' && at[2] == a && at[3] == b;
}

// Reads `size` bytes at `position` of the archive's file or memory block.
using ReadAt = bool (*)(void* context, std::uint64_t position, std::uint8_t* out, std::size_t size);

// Where the zip archive begins when other data stands ahead of it (a launcher
// script, a module file's header) and its offsets count from its own start,
// as unzip finds it: the end record's position less the central directory's
// offset and size. 0 when nothing stands ahead or the offsets already count
// it; also 0 when no central directory is found where the difference says,
// which leaves the judgement of the file to libzip.
std::uint64_t ZipStart(const std::uint8_t* tail, std::size_t tail_size, std::uint64_t file_size, ReadAt read,
                       void* context) {
  if (tail_size < kEndRecordSize) return 0;
  const std::uint64_t tail_start = file_size - tail_size;
  for (std::size_t i = tail_size - kEndRecordSize + 1; i-- > 0;) {
    if (!HasSignature(tail + i, 5, 6)) continue;
    if (i + kEndRecordSize + GetLE(tail + i + 20, 2) > tail_size) continue;
    const std::uint64_t end_record = tail_start + i;
    std::uint64_t directory_size = GetLE(tail + i + 12, 4);
    std::uint64_t directory_offset = GetLE(tail + i + 16, 4);
    std::uint64_t directory_end = end_record;  // where the central directory ends in the file
    if ((directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) &&
        i >= kZip64LocatorSize + kZip64EndRecordSize && HasSignature(tail + i - kZip64LocatorSize, 6, 7)) {
      const std::uint8_t* record = tail + i - kZip64LocatorSize - kZip64EndRecordSize;
      if (!HasSignature(record, 6, 6)) return 0;
      directory_size = GetLE(record + 40, 8);
      directory_offset = GetLE(record + 48, 8);
      directory_end = end_record - kZip64LocatorSize - kZip64EndRecordSize;
    }
    if (directory_offset > directory_end || directory_size > directory_end - directory_offset) return 0;
    const std::uint64_t start = directory_end - directory_offset - directory_size;
    if (start == 0 || directory_size == 0) return 0;
    std::uint8_t signature[4];
    if (!read(context, start + directory_offset, signature, 4) || !HasSignature(signature, 1, 2)) return 0;
    return start;
  }
  return 0;
}

bool ReadFromFile(void* context, std::uint64_t position, std::uint8_t* out, std::size_t size) {
  TFileStream& file = *static_cast<TFileStream*>(context);
  file.SetPosition(static_cast<std::int64_t>(position));
  return file.Read(out, static_cast<std::int64_t>(size)) == static_cast<std::int64_t>(size);
}

bool ReadFromMemory(void* context, std::uint64_t position, std::uint8_t* out, std::size_t size) {
  const auto& bytes = *static_cast<const std::vector<std::uint8_t>*>(context);
  if (position > bytes.size() || size > bytes.size() - position) return false;
  std::memcpy(out, bytes.data() + position, size);
  return true;
}

// The archive file as libzip reads it: the part from `start` to the end.
// libzip's own file source seeks and asks for the file's status on every
// entry it opens, and reads a directory record, a local header and an
// entry's data in pieces of a few dozen bytes: the file stream's read-ahead
// turns those into a few large reads.
struct FileSource {
  std::unique_ptr<TFileStream> file;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  int zip_error = ZIP_ER_OK;
  int system_error = 0;
};

zip_int64_t FileSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<FileSource*>(state);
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
      source->file->SetPosition(static_cast<std::int64_t>(source->start + source->offset));
      const std::int64_t done = source->file->Read(data, static_cast<std::int64_t>(wanted));
      // Less than asked is the end of a file that became shorter, unless a read failed.
      if (done < static_cast<std::int64_t>(wanted) && source->file->ReadError() != 0)
        return fail(ZIP_ER_READ, source->file->ReadError());
      source->offset += static_cast<std::uint64_t>(done);
      return done;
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
  const int fd = OpenFileForReading(file_name_, file_size_);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    file_ = std::make_unique<TFileStream>(fd, file_size_);
    return;
  }
  // A pipe has no size to go by and cannot seek: what it delivers is the archive.
  const int error = ReadWholeDescriptor(fd, kMaxStreamedArchiveSize, bytes_);
  ::close(fd);
  if (error == EFBIG) throw EAbZipInvalid(kMsgStreamedArchiveTooLarge);
  if (error != 0) throw MakeOpenError(ExpandFileName(file_name_), error);
  in_memory_ = true;
  file_size_ = static_cast<std::int64_t>(bytes_.size());
}

TAbZipArchive::TAbZipArchive(std::u16string AFileName, std::vector<std::uint8_t> ABytes,
                             std::shared_ptr<TAbInflateBudget> ABudget)
    : file_name_(std::move(AFileName)),
      file_size_(static_cast<std::int64_t>(ABytes.size())),
      in_memory_(true),
      bytes_(std::move(ABytes)),
      budget_(std::move(ABudget)) {}

TAbZipArchive::~TAbZipArchive() {
  if (archive_ != nullptr) Zip().zip_discard(archive_);  // read-only: nothing to write back
}

void TAbZipArchive::Load(std::string_view AHeader) {
  if (archive_ != nullptr) return;  // loaded already
  if (!in_memory_ && !file_) throw MakeOpenError(ExpandFileName(file_name_), EBADF);  // an earlier Load failed
  const auto size = static_cast<std::uint64_t>(file_size_);
  if (!budget_) budget_ = std::make_shared<TAbInflateBudget>(size);

  if (!AHeader.empty()) {
    std::vector<std::uint8_t> head(AHeader.size());
    const bool read = in_memory_ ? ReadFromMemory(&bytes_, 0, head.data(), head.size())
                                 : ReadFromFile(file_.get(), 0, head.data(), head.size());
    if (!read || !std::equal(head.begin(), head.end(), AHeader.begin(), AHeader.end(),
                             [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
      throw EAbZipInvalid(kMsgNotAZip);
  }
  // libzip refuses an empty file opened read-only; it is an archive without items.
  if (size == 0) return;

  std::uint64_t start = 0;
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailSize));
  if (in_memory_) {
    start = ZipStart(bytes_.data() + (size - tail_size), tail_size, size, ReadFromMemory, &bytes_);
  } else {
    std::vector<std::uint8_t> tail(tail_size);
    if (ReadFromFile(file_.get(), size - tail_size, tail.data(), tail_size))
      start = ZipStart(tail.data(), tail_size, size, ReadFromFile, file_.get());
  }
  OpenSource(start, size - start);

  const zip_int64_t count = Zip().zip_get_num_entries(archive_, 0);
  items_.items_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = Zip().zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
    if (name == nullptr) ThrowArchiveError(Zip().zip_get_error(archive_), file_name_);
    std::u16string file_name = FromUtf8(name);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (Zip().zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes) != 0)
      ThrowArchiveError(Zip().zip_get_error(archive_), file_name_);
    const bool is_directory = (attributes & kMsDosDirectoryBit) != 0 ||
                              EndsWith(file_name, u"/") || EndsWith(file_name, u"\\");
    items_.items_.emplace_back(index, std::move(file_name), is_directory);
  }
}

void TAbZipArchive::OpenSource(std::uint64_t prefix, std::uint64_t zip_size) {
  ZipError error;
  zip_source_t* source = nullptr;
  if (in_memory_) {
    source = Zip().zip_source_buffer_create(bytes_.data() + prefix, zip_size, 0, error.get());
    if (source == nullptr) ThrowArchiveError(error.get(), file_name_);
  } else {
    auto* state = new FileSource;
    state->start = prefix;
    state->size = zip_size;
    source = Zip().zip_source_function_create(FileSourceCallback, state, error.get());
    if (source == nullptr) {
      delete state;
      ThrowArchiveError(error.get(), file_name_);
    }
    state->file = std::move(file_);  // the source owns it now
  }
  archive_ = Zip().zip_open_from_source(source, ZIP_RDONLY, error.get());
  if (archive_ == nullptr) {
    Zip().zip_source_free(source);
    ThrowArchiveError(error.get(), file_name_);
  }
  unread_ = zip_size;
}

TAbRawEntry TAbZipArchive::ReadRawEntry(const TAbZipItem& Item) {
  if (archive_ == nullptr) throw EAbZipInvalid(kMsgNotAZip);
  const zip_uint64_t index = Item.Index();
  zip_stat_t st;
  Zip().zip_stat_init(&st);
  if (Zip().zip_stat_index(archive_, index, 0, &st) != 0)
    ThrowEntryError(Zip().zip_error_code_zip(Zip().zip_get_error(archive_)));

  // Refuse before libzip is asked for a password or a method we do not read.
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
    throw EAbZipEncrypted(kMsgEncrypted);
  if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method != ZIP_CM_STORE &&
      st.comp_method != ZIP_CM_DEFLATE) {
    std::u16string message = u"Unsupported compression method ";
    message += Ascii(std::to_string(st.comp_method));
    throw EAbZipInvalidMethod(message);
  }
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  if ((st.valid & kNeeded) != kNeeded) throw EAbInflateError(kMsgInflateFailed);

  // The declared sizes are only claims: they bound what is held and read,
  // and the data has to match them exactly.
  TAbRawEntry entry;
  entry.Method = st.comp_method == ZIP_CM_STORE ? TAbStoredMethod::Stored : TAbStoredMethod::Deflated;
  entry.DeclaredSize = st.size;
  entry.Crc = st.crc;
  if (entry.DeclaredSize > kMaxEntrySize) throw EAbInflateError(kMsgEntryTooLarge);
  // One byte beyond the declared size shows stored data that is too long; no
  // deflate encoder needs a quarter more than the data (stored blocks add five
  // bytes in 64 KiB, fixed codes an eighth), so bytes past that are not read.
  const std::uint64_t limit = entry.Method == TAbStoredMethod::Stored
                                  ? entry.DeclaredSize + 1
                                  : entry.DeclaredSize + entry.DeclaredSize / 4 + 64 * 1024;
  const std::uint64_t wanted = std::min<std::uint64_t>(st.comp_size, limit);

  // Entries whose data do not overlap cannot together hold more bytes than the
  // archive, nor inflate to more than its budget: past either bound the
  // directory points several records at the same data (a zip bomb that would
  // otherwise cost time in proportion to the records times the data).
  if (wanted > unread_) throw EAbInflateError(kMsgEntryOverlaps);
  if (!budget_->Take(entry.DeclaredSize)) throw EAbInflateError(kMsgArchiveInflatesTooMuch);
  unread_ -= wanted;

  ZipFilePtr file(Zip().zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED));
  if (!file) ThrowEntryError(Zip().zip_error_code_zip(Zip().zip_get_error(archive_)));
  entry.Data.resize(static_cast<std::size_t>(wanted));
  std::uint64_t total = 0;
  while (total < wanted) {
    const zip_int64_t got = Zip().zip_fread(file.get(), entry.Data.data() + total, wanted - total);
    if (got < 0) ThrowEntryError(Zip().zip_error_code_zip(Zip().zip_file_get_error(file.get())));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
  }
  // The archive ends inside the entry's data.
  if (total < wanted) throw EAbInflateError(kMsgEntryTruncated);
  return entry;
}

void TAbZipArchive::UnzipToStream(const TAbZipItem& Item, TMemoryStream& OutStream) {
  InflateRawEntry(ReadRawEntry(Item), OutStream);
}

}  // namespace quillon
