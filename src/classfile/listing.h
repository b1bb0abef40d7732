#pragma once
// The class-file listing: the writers every listing line goes through and the
// renderers of its recurring line shapes. Lines are made as UTF-8 bytes;
// texts from the class file arrive as the file's own bytes (one character
// each, in the ANSI code page) and are escaped on the way.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "classfile/class_objects.h"
#include "support/escape.h"
#include "support/format.h"
#include "support/text_sink.h"

namespace quillon {

// One listing line in the making, for the sink it is given. Nothing of a
// line is kept before Write or WriteLn, so a lookup that fails half-way leaves
// no trace of it; a line that must show its start before a lookup is written
// in two parts. Written lines are handed to the sink some kilobytes at a
// time, and the rest by Flush, which the writer calls when it is done or
// fails. The bytes are kept from line to line, so a line costs no allocation.
class ListingLine {
 public:
  // The bytes are taken over from the writer that ended last on this thread,
  // and handed on to the next when this one ends.
  explicit ListingLine(TextSink& sink);
  ~ListingLine();
  ListingLine(const ListingLine&) = delete;
  ListingLine& operator=(const ListingLine&) = delete;

  // Drops what was not written of the line so far and starts it anew.
  ListingLine& Start() {
    size_ = written_;
    return *this;
  }
  // Plain ASCII text of the listing itself.
  ListingLine& Ascii(std::string_view text) {
    if (text.empty()) return *this;  // a line not yet begun has no bytes to point at
    std::memcpy(Room(text.size()), text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  ListingLine& Char(char c) {
    *Room(1) = c;
    ++size_;
    return *this;
  }
  ListingLine& Repeat(char c, std::size_t count) {
    if (count == 0) return *this;  // a line not yet begun has no bytes to point at
    std::memset(Room(count), c, count);
    size_ += count;
    return *this;
  }
  // For a line part of known greatest length: where to write up to `count`
  // bytes, and the end of what was written there.
  char* Reserve(std::size_t count) { return Room(count); }
  ListingLine& Advance(char* end) {
    size_ = static_cast<std::size_t>(end - data_.get());
    return *this;
  }
  // Text from the class file: code-page bytes, control characters escaped.
  ListingLine& FileText(std::string_view bytes);
  // Text of the program (a file name, an error message), control characters
  // escaped.
  ListingLine& Text(std::u16string_view text) {
    size_ = static_cast<std::size_t>(EncodeUtf8(Room(3 * text.size()), text, true) - data_.get());
    return *this;
  }
  ListingLine& Decimal(std::int64_t value, int min_digits = 1) {
    size_ = static_cast<std::size_t>(FormatDecimal(Room(kMaxDecimalChars), value, min_digits) -
                                     data_.get());
    return *this;
  }
  ListingLine& Hex(std::uint64_t value, int min_digits);
  // "label: NNNN": the number in four digits at least.
  ListingLine& Label(std::string_view label, std::int64_t number) {
    return Ascii(label).Ascii(": ").Decimal(number, 4);
  }
  // The names of the set flags, as AccessFlagsToText gives them.
  ListingLine& Flags(std::uint16_t flags, TFieldTag kind);
  ListingLine& Value(const TValue& value);
  // A pool tag's declared name ("CONSTANT_Utf8", "UNKNOWN").
  ListingLine& TagName(std::uint8_t tag);

  // Keeps the line so far for the sink, without a line end; the next line
  // started continues it on screen.
  void Write() {
    written_ = size_;
    if (written_ >= kHandOnBytes) Flush();
  }
  void WriteLn() {
    Char('\n');
    Write();
  }
  // Hands what was written to the sink.
  void Flush() {
    if (written_ == 0) return;
    const std::size_t count = written_;
    size_ = written_ = 0;
    sink_.WriteUtf8(std::string_view(data_.get(), count));
  }

 private:
  // Where `count` more bytes can be written.
  char* Room(std::size_t count) {
    if (size_ + count > capacity_) Grow(size_ + count);
    return data_.get() + size_;
  }
  void Grow(std::size_t needed);

  // Lines go to the sink in pieces of about this size: a call per line would
  // cost more than making the line.
  static constexpr std::size_t kHandOnBytes = 8 * 1024;

  TextSink& sink_;
  std::unique_ptr<char[]> data_;
  std::size_t written_ = 0;  // kept for the sink
  std::size_t size_ = 0;     // written, and the line in the making
  std::size_t capacity_ = 0;
};

// "#nnnn: Tag                 value#iiii.#nnnn //  text": one pool entry.
void ListPoolEntry(ListingLine& line, std::int64_t slot, const TJavaFilePoolItem& item,
                   std::string_view text_bytes);

}  // namespace quillon
