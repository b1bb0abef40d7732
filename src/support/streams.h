#pragma once
// Byte streams: the parser's input (a file or an archive entry in memory) and
// the walker's extraction target.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace quillon {

enum class SeekOrigin { Beginning, Current, End };

// Opens a file read-only without locking others out. Raises EFOpenError
// ("Datei <full path> kann nicht geöffnet werden. <reason>") when it cannot,
// and for a folder.
platform::TFile OpenFileForReading(const std::u16string& file_name);

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to `count` bytes and tells how many it read; 0 at or past the end.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Moves the position; it may go past the end (reads there deliver nothing)
  // but never below 0.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::int64_t Size() const = 0;
  std::int64_t Position() const { return position_; }
  void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Beginning); }
  // Bytes left between the position and the end (0 past the end).
  std::int64_t Remaining() const {
    const std::int64_t size = Size();
    return position_ < size ? size - position_ : 0;
  }

 protected:
  std::int64_t ClampedPosition(std::int64_t offset, SeekOrigin origin) const;
  std::int64_t position_ = 0;
};

// The most a file that cannot seek (a pipe, `/dev/stdin`, `<(cat A.class)`)
// may deliver: as much as an archive entry may hold.
inline constexpr std::int64_t kMaxUnseekableInput = std::int64_t{64} << 20;

// Everything an unseekable file (a pipe, a FIFO, a device) delivers, into
// `bytes`, up to `max_bytes`: no error, or the error of the read, or
// TSystemError::FileTooLarge() when it delivers more. Never holds more than
// `max_bytes` + 1 bytes, also while the block grows; its capacity may exceed
// what was read, untouched.
platform::TSystemError ReadWholeFile(platform::TFile& file, std::uint64_t max_bytes, std::vector<std::uint8_t>& bytes);

// A file opened read-only without locking others out. Reads go through a
// small read-ahead buffer, so the parser's many tiny reads cost no syscall each.
// A file that is not a regular file is read whole into memory when opened.
class TFileStream final : public TStream {
 public:
  // Raises EFOpenError ("Datei <full path> kann nicht geöffnet werden. <reason>")
  // when the file cannot be opened or is a folder, and with the reason "File
  // too large" when an unseekable file delivers more than kMaxUnseekableInput.
  explicit TFileStream(const std::u16string& file_name);
  // Takes over `file`, a regular file open for reading.
  explicit TFileStream(platform::TFile file);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() const override { return size_; }
  // The error of the last read that failed, none when none did: tells a
  // read error from the end of the file when Read delivers less than asked.
  const platform::TSystemError& ReadError() const { return read_error_; }

 private:
  platform::TFile file_;
  platform::TSystemError read_error_;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> cache_;
  std::int64_t cache_start_ = 0;  // file offset of cache_[0]
};

// A growable block of memory. Owns its bytes.
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

  // Writes at the position, growing the stream as needed.
  void Write(const void* buffer, std::int64_t count);
  void Clear();
  void Reserve(std::size_t capacity) { bytes_.reserve(capacity); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // The bytes, taken out; the stream is left empty.
  std::vector<std::uint8_t> TakeBytes() {
    position_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace quillon
