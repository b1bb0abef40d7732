#include "archive/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <stdexcept>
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
constexpr std::size_t kReadChunk = 64 * 1024;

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

// An entry that cannot be decompressed; `code` is libzip's error code.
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
      // Zlib data errors, inconsistent sizes, reads past the end of the file.
      throw EAbInflateError(kMsgInflateFailed);
  }
}

}  // namespace

TAbZipArchive::TAbZipArchive(const std::u16string& AFileName) : file_name_(AFileName) {
  fd_ = OpenFileForReading(file_name_, file_size_);
}

TAbZipArchive::~TAbZipArchive() {
  if (archive_ != nullptr) Zip().zip_discard(archive_);  // read-only: nothing to write back
  if (fd_ >= 0) ::close(fd_);
}

void TAbZipArchive::Load() {
  if (archive_ != nullptr) return;  // loaded already
  if (fd_ < 0) throw MakeOpenError(ExpandFileName(file_name_), EBADF);  // an earlier Load failed
  // libzip refuses an empty file opened read-only; it is an archive without items.
  if (file_size_ == 0) return;
  FILE* file = ::fdopen(fd_, "rb");
  if (file == nullptr) throw MakeOpenError(ExpandFileName(file_name_), errno);
  fd_ = -1;  // the FILE owns it now, and the source owns the FILE
  ZipError error;
  zip_source_t* source = Zip().zip_source_filep_create(file, 0, -1, error.get());
  if (source == nullptr) {
    std::fclose(file);
    ThrowArchiveError(error.get(), file_name_);
  }
  archive_ = Zip().zip_open_from_source(source, ZIP_RDONLY, error.get());
  if (archive_ == nullptr) {
    Zip().zip_source_free(source);
    ThrowArchiveError(error.get(), file_name_);
  }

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

void TAbZipArchive::ExtractToStream(const TAbZipItem& Item, TMemoryStream& OutStream) {
  try {
    if (extract_helper_) extract_helper_(*this, Item, OutStream);
  } catch (const Exception& error) {
    ReportItemFailure(Item, error);
  } catch (const std::bad_alloc&) {
    ReportItemFailure(Item, EOutOfMemory(kMsgOutOfMemory));
  } catch (const std::length_error&) {
    // What a container throws for a size it can never hold.
    ReportItemFailure(Item, EOutOfMemory(kMsgOutOfMemory));
  } catch (const std::exception& error) {
    ReportItemFailure(Item, Exception(FromUtf8(error.what())));
  }
}

void TAbZipArchive::ReportItemFailure(const TAbZipItem& item, const Exception& error) {
  if (on_item_failure_) on_item_failure_(*this, item, error);
}

void TAbZipArchive::UnzipToStream(const TAbZipItem& Item, TMemoryStream& OutStream) {
  if (archive_ == nullptr) throw EAbZipInvalid(kMsgNotAZip);
  const zip_uint64_t index = Item.Index();
  zip_stat_t st;
  Zip().zip_stat_init(&st);
  if (Zip().zip_stat_index(archive_, index, 0, &st) != 0) ThrowEntryError(Zip().zip_error_code_zip(Zip().zip_get_error(archive_)));

  // Refuse before libzip is asked for a password or a method we do not read.
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
    throw EAbZipEncrypted(kMsgEncrypted);
  if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method != ZIP_CM_STORE &&
      st.comp_method != ZIP_CM_DEFLATE) {
    std::u16string message = u"Unsupported compression method ";
    message += Ascii(std::to_string(st.comp_method));
    throw EAbZipInvalidMethod(message);
  }
  if ((st.valid & ZIP_STAT_SIZE) == 0) throw EAbInflateError(kMsgInflateFailed);

  // The declared size is only a claim: it bounds what is reserved and read,
  // and the data has to match it exactly.
  const zip_uint64_t declared = st.size;
  if (declared > kMaxEntrySize) throw EAbInflateError(kMsgEntryTooLarge);
  OutStream.Reserve(static_cast<std::size_t>(OutStream.Position()) + static_cast<std::size_t>(declared));

  ZipFilePtr file(Zip().zip_fopen_index(archive_, index, 0));
  if (!file) ThrowEntryError(Zip().zip_error_code_zip(Zip().zip_get_error(archive_)));

  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<zip_uint64_t>(kReadChunk, declared + 1)));
  zip_uint64_t total = 0;
  for (;;) {
    // One byte more than is left: data beyond the declared size shows up
    // without being inflated, and at the declared end libzip checks the CRC.
    const zip_uint64_t wanted = std::min<zip_uint64_t>(chunk.size(), declared - total + 1);
    const zip_int64_t got = Zip().zip_fread(file.get(), chunk.data(), wanted);
    if (got < 0) {
      const int code = Zip().zip_error_code_zip(Zip().zip_file_get_error(file.get()));
      // Compressed data that stops early ends the output early too; libzip
      // then reports the checksum, but the fault is the missing data.
      if (code == ZIP_ER_CRC && total < declared) throw EAbInflateError(kMsgEntryTruncated);
      ThrowEntryError(code);
    }
    if (got == 0) break;
    if (static_cast<zip_uint64_t>(got) > declared - total) throw EAbInflateError(kMsgEntryTooLong);
    OutStream.Write(chunk.data(), got);
    total += static_cast<zip_uint64_t>(got);
  }
  if (total < declared) throw EAbInflateError(kMsgEntryTruncated);
}

}  // namespace quillon
