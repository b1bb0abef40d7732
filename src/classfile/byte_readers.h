#pragma once
// The parser's input cursor, its working buffers and the big-endian numbers of
// the class-file format read from them.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "support/errors.h"
#include "support/streams.h"

namespace quillon {

// A growable byte buffer with the semantics the listing depends on: resizing
// keeps the bytes that stay, and bytes added by growing start as zero. Small
// sizes live inline, so the many tiny attribute buffers cost no allocation.
// The buffer may instead show bytes that live elsewhere (input held in
// memory): a read that gets all it asks for then costs no copy, and the
// bytes are copied in only when a resize must keep them.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  void resize(std::size_t size) {
    if (bytes_ != data_) Own();
    if (size > capacity_) Grow(size, true);
    if (size > size_) std::memset(data_ + size_, 0, size - size_);
    size_ = size;
  }
  // Shows `size` bytes at `bytes`, which must stay unchanged while the buffer
  // shows them, as the buffer's content.
  void Show(const std::uint8_t* bytes, std::size_t size) {
    bytes_ = bytes;
    size_ = size;
  }
  std::size_t size() const { return size_; }
  // The buffer's own storage, for writing after a resize.
  std::uint8_t* storage() { return data_; }
  // The content, shown or owned.
  const std::uint8_t* bytes() const { return bytes_; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

 private:
  // Copies shown bytes in, so that a resize keeps them as it keeps its own.
  void Own() {
    const std::uint8_t* shown = bytes_;
    if (size_ > capacity_) Grow(size_, false);
    if (size_ > 0) std::memcpy(data_, shown, size_);
    bytes_ = data_;
  }
  void Grow(std::size_t size, bool keep) {
    std::size_t capacity = capacity_ * 2;
    if (capacity < size) capacity = size;
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (keep) std::memcpy(grown.get(), data_, size_);
    heap_ = std::move(grown);
    data_ = heap_.get();
    bytes_ = data_;
    capacity_ = capacity;
  }

  // Not cleared: a byte is written before it is shown.
  std::uint8_t inline_[64];
  std::unique_ptr<std::uint8_t[]> heap_;
  std::uint8_t* data_ = inline_;
  const std::uint8_t* bytes_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = sizeof inline_;
};

inline std::uint16_t ReadWordBE(const ByteBuffer& buffer, std::size_t offset) {
  return static_cast<std::uint16_t>((buffer[offset] << 8) | buffer[offset + 1]);
}

inline std::uint32_t ReadCardinalBE(const ByteBuffer& buffer, std::size_t offset) {
  return (std::uint32_t{buffer[offset]} << 24) | (std::uint32_t{buffer[offset + 1]} << 16) |
         (std::uint32_t{buffer[offset + 2]} << 8) | std::uint32_t{buffer[offset + 3]};
}

inline float ReadSingleBE(const ByteBuffer& buffer, std::size_t offset) {
  return std::bit_cast<float>(ReadCardinalBE(buffer, offset));
}

inline double ReadDoubleBE(const ByteBuffer& buffer, std::size_t offset) {
  const std::uint64_t bits =
      (std::uint64_t{ReadCardinalBE(buffer, offset)} << 32) | ReadCardinalBE(buffer, offset + 4);
  return std::bit_cast<double>(bits);
}

// The parser's view of its input stream: knows what is left, checks a count
// against it once, then reads. An entry in memory (the archive walker's case)
// is read straight from its bytes; any other stream goes through Read and
// Seek. Either way the position moves exactly as the stream's own would: a
// short read stops at the end, a seek may go past it but never below 0.
class ClassCursor {
 public:
  explicit ClassCursor(TStream& stream) : stream_(stream) {
    if (const auto* memory = dynamic_cast<const TMemoryStream*>(&stream)) {
      data_ = memory->Bytes().data();
      size_ = memory->Size();
      position_ = memory->Position();
      in_memory_ = true;
    }
  }
  // A memory stream is left where the parse ended, as if it had been read.
  ~ClassCursor() {
    if (in_memory_) stream_.SetPosition(position_);
  }
  ClassCursor(const ClassCursor&) = delete;
  ClassCursor& operator=(const ClassCursor&) = delete;

  std::int64_t Remaining() const {
    if (!in_memory_) return stream_.Remaining();
    return position_ < size_ ? size_ - position_ : 0;
  }

  // For input in memory: all of it, which lives as long as the cursor, and
  // where the next read starts in it. Null for any other stream.
  const std::uint8_t* MemoryData() const { return in_memory_ ? data_ : nullptr; }
  std::int64_t MemorySize() const { return size_; }
  std::int64_t MemoryPosition() const { return position_; }

  // `rows` rows of `row_size` bytes must fit in what is left: a count that
  // promises more fails before it drives a loop or an allocation.
  void Require(std::int64_t rows, std::int64_t row_size) const {
    if (rows * row_size > Remaining()) throw EReadError(kMsgReadError);
  }

  // Makes the buffer `count` bytes and reads up to that many into it. A
  // short read at the end of the input keeps the buffer's earlier bytes past
  // what arrived; the listing shows them.
  void Read(ByteBuffer& buffer, std::int64_t count) {
    if (in_memory_ && count >= 0 && position_ <= size_ && count <= size_ - position_) {
      // All of it is there: the buffer shows it where it is, and nothing of
      // its earlier bytes stays.
      buffer.Show(data_ + position_, static_cast<std::size_t>(count));
      position_ += count;
      return;
    }
    ReadShort(buffer, count);
  }

  // Like Read, but keeps only the first `kept_limit` bytes of a long block in
  // memory and passes over the rest.
  void Skip(ByteBuffer& buffer, std::int64_t count, std::int64_t kept_limit) {
    if (count < 0) throw ERangeError(kMsgRangeCheck);
    const std::int64_t kept = std::min(count, kept_limit);
    Read(buffer, kept);
    if (count > kept) SeekBy(count - kept);
  }

  // Reads the next byte into `byte` (left as it is at the end of the input),
  // then steps one byte back, also when nothing was read.
  void PeekWithStepBack(std::uint8_t& byte) {
    if (in_memory_ && position_ < size_) {
      byte = data_[position_];
      return;
    }
    ReadRaw(&byte, 1);
    SeekBy(-1);
  }

 private:
  // A read that may get less than it asks for, or that is not from memory.
  [[gnu::noinline]] void ReadShort(ByteBuffer& buffer, std::int64_t count) {
    if (count < 0) throw ERangeError(kMsgRangeCheck);
    buffer.resize(static_cast<std::size_t>(count));
    ReadRaw(buffer.storage(), count);
  }

  void ReadRaw(void* target, std::int64_t count) {
    if (!in_memory_) {
      if (count > 0) stream_.Read(target, count);
      return;
    }
    if (count <= 0 || position_ >= size_) return;
    const std::int64_t n = std::min(count, size_ - position_);
    std::memcpy(target, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
  }

  void SeekBy(std::int64_t offset) {
    if (!in_memory_) {
      stream_.Seek(offset, SeekOrigin::Current);
      return;
    }
    std::int64_t target;
    if (__builtin_add_overflow(position_, offset, &target)) target = offset < 0 ? 0 : INT64_MAX;
    position_ = std::max<std::int64_t>(target, 0);
  }

  TStream& stream_;
  const std::uint8_t* data_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  bool in_memory_ = false;
};

}  // namespace quillon
