#pragma once
// The class-file listing: the writers every listing line goes through and the
// renderers of its recurring line shapes. Lines are made as UTF-8 bytes;
// texts from the class file arrive as the file's own bytes (one character
// each, in the ANSI code page) and are escaped on the way.

#include <cstdint>
#include <string>
#include <string_view>

#include "classfile/class_objects.h"

namespace quillon {

// Every character below 32 becomes "#" + its decimal code (tab "#9", NUL "#0").
std::u16string EscapeControlChars(std::u16string_view text);

// Writes the escaped text without a line end; the next write continues the line.
void ConsoleWrite(std::u16string_view text);
// Writes the escaped text and a line end.
void ConsoleWriteLn(std::u16string_view text = {});

// One listing line in the making. Nothing reaches the console before Write or
// WriteLn, so a lookup that fails half-way leaves no trace of the line; a
// line that must show its start before a lookup is written in two parts.
class ListingLine {
 public:
  // Starts a new line (the buffer is kept, so a line costs no allocation).
  ListingLine& Start() {
    text_.clear();
    return *this;
  }
  // Plain ASCII text of the listing itself.
  ListingLine& Ascii(std::string_view text) {
    text_.append(text);
    return *this;
  }
  ListingLine& Ascii(std::u16string_view text);
  ListingLine& Char(char c) {
    text_.push_back(c);
    return *this;
  }
  // Text from the class file: code-page bytes, control characters escaped.
  ListingLine& FileText(std::string_view bytes);
  ListingLine& Decimal(std::int64_t value, int min_digits = 1);
  ListingLine& Hex(std::uint64_t value, int min_digits);
  // "label: NNNN": the number in four digits at least.
  ListingLine& Label(std::string_view label, std::int64_t number);
  // The names of the set flags, as AccessFlagsToText gives them.
  ListingLine& Flags(std::uint16_t flags, TFieldTag kind);
  ListingLine& Value(const TValue& value);
  // Left-aligned ASCII in exactly `width` characters, padded or cut.
  ListingLine& Column(std::u16string_view text, std::size_t width);

  // Sends the line so far to the console without a line end; the next
  // line started continues it on screen.
  void Write() const;
  void WriteLn();

 private:
  std::string text_;
};

// "#nnnn: Tag                 value#iiii.#nnnn //  text": one pool entry.
void ListPoolEntry(ListingLine& line, std::int64_t slot, const TJavaFilePoolItem& item,
                   std::string_view text_bytes);

}  // namespace quillon
