#pragma once
// The parser's working buffers and the big-endian numbers of the class-file
// format read from them.

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quillon {

// A growable byte buffer with the semantics the listing depends on: resizing
// keeps the bytes that stay, and bytes added by growing start as zero. Small
// sizes live inline, so the many tiny attribute buffers cost no allocation.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  void resize(std::size_t size) {
    if (size > capacity_) {
      std::size_t capacity = capacity_ * 2;
      if (capacity < size) capacity = size;
      auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
      std::memcpy(grown.get(), data_, size_);
      heap_ = std::move(grown);
      data_ = heap_.get();
      capacity_ = capacity;
    }
    if (size > size_) std::memset(data_ + size_, 0, size - size_);
    size_ = size;
  }
  std::size_t size() const { return size_; }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }

 private:
  std::uint8_t inline_[64] = {};
  std::unique_ptr<std::uint8_t[]> heap_;
  std::uint8_t* data_ = inline_;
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

}  // namespace quillon
