#include "support/streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "support/errors.h"
#include "support/paths.h"
#include "support/text.h"

namespace quillon {

namespace {
constexpr std::int64_t kReadAhead = 64 * 1024;
}

std::int64_t TStream::ClampedPosition(std::int64_t offset, SeekOrigin origin) const {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = Size();
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : INT64_MAX;
  return std::max<std::int64_t>(target, 0);
}

platform::TFile OpenFileForReading(const std::u16string& file_name) {
  platform::TSystemError error;
  platform::TFile file = platform::TFile::OpenForReading(file_name, error);
  if (error) throw MakeOpenError(ExpandFileName(file_name), error);
  return file;
}

TFileStream::TFileStream(const std::u16string& file_name) : file_(OpenFileForReading(file_name)) {
  size_ = file_.Size();
  if (file_.IsRegular()) return;
  // A pipe, a FIFO or a device tells no size and cannot seek: take in what it
  // delivers, up to the cap, and serve every read from memory.
  const platform::TSystemError error =
      ReadWholeFile(file_, static_cast<std::uint64_t>(kMaxUnseekableInput), cache_);
  file_.Close();
  if (error) throw MakeOpenError(ExpandFileName(file_name), error);
  cache_start_ = 0;
  size_ = static_cast<std::int64_t>(cache_.size());
}

TFileStream::TFileStream(platform::TFile file) : file_(std::move(file)), size_(file_.Size()) {}

platform::TSystemError ReadWholeFile(platform::TFile& file, std::uint64_t max_bytes, std::vector<std::uint8_t>& bytes) {
  // One byte beyond the cap shows that the file delivers too much (a device
  // such as /dev/zero never ends), and no more than that is ever held: the
  // block doubles only while the old block and the copy in the new one
  // together stay within the bound, and grows to the bound in one last step.
  // Only the part that reads fill is touched, so the memory in use is what
  // was read, whatever the block's size.
  const std::uint64_t bound = max_bytes + 1;
  bytes.clear();
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.capacity()) {
      if (used >= bound) return platform::TSystemError::FileTooLarge();
      std::uint64_t next = used == 0 ? static_cast<std::uint64_t>(kReadAhead) : std::uint64_t{used} * 2;
      if (next > bound / 2) next = bound;
      bytes.reserve(static_cast<std::size_t>(next));
    }
    const std::size_t room = std::min<std::size_t>(bytes.capacity() - used, static_cast<std::size_t>(kReadAhead));
    bytes.resize(used + room);
    platform::TSystemError error;
    const std::int64_t got = file.ReadNext(bytes.data() + used, room, error);
    if (got < 0) {
      bytes.resize(used);
      return error;
    }
    used += static_cast<std::size_t>(got);
    bytes.resize(used);
    if (got == 0) break;
  }
  if (used > max_bytes) return platform::TSystemError::FileTooLarge();
  return {};
}

TFileStream::~TFileStream() = default;

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  // One read from the file; what it gave, 0 at the end, -1 on an error
  // (remembered for ReadError).
  const auto read_at = [this](std::uint8_t* to, std::int64_t wanted) {
    return file_.ReadAt(position_, to, static_cast<std::size_t>(wanted), read_error_);
  };
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t cache_end = cache_start_ + static_cast<std::int64_t>(cache_.size());
    if (position_ >= cache_start_ && position_ < cache_end) {
      const std::int64_t n = std::min(count - done, cache_end - position_);
      std::memcpy(out + done, cache_.data() + (position_ - cache_start_), static_cast<size_t>(n));
      done += n;
      position_ += n;
      continue;
    }
    if (count - done >= std::min(kReadAhead, size_ - position_)) {
      // Large reads, and those that take the rest of the file, go straight
      // to the caller's buffer.
      const std::int64_t got = read_at(out + done, count - done);
      if (got <= 0) break;
      done += got;
      position_ += got;
      continue;
    }
    // No more than the file holds, so that a small file touches no more
    // memory than its size.
    const std::int64_t ahead = std::min(kReadAhead, size_ - position_);
    if (ahead <= 0) break;
    cache_.resize(static_cast<std::size_t>(ahead));
    const std::int64_t got = read_at(cache_.data(), ahead);
    cache_start_ = position_;
    cache_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (got <= 0) break;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  position_ = ClampedPosition(offset, origin);
  return position_;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  const std::int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  position_ = ClampedPosition(offset, origin);
  return position_;
}

void TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return;
  const auto end = static_cast<std::size_t>(position_ + count);
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

}  // namespace quillon
