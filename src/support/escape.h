#pragma once
// How control characters are shown where they could break a line or a
// comment: "#" + the decimal code (tab "#9", NUL "#0"), as the listing, the
// error line and the comments of units write them. Lines on standard error
// that name an archive entry use "\x" + two hexadecimal digits instead.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// Writes "#" + the decimal code of `c` (below 32) at `out`; returns the end
// (two or three bytes).
constexpr char* WriteControlEscape(char* out, unsigned c) {
  *out++ = '#';
  if (c >= 10) *out++ = static_cast<char>('0' + c / 10);
  *out++ = static_cast<char>('0' + c % 10);
  return out;
}

// Every character below 32 becomes "#" + its decimal code.
std::u16string EscapeControlChars(std::u16string_view text);
void AppendEscapedControlChars(std::u16string& out, std::u16string_view text);

// UTF-16 to UTF-8, with every character below 32 as "#" + its decimal code
// when `escape` is set. `out` must have room for 3 bytes per code unit, the
// longest form any of them takes. Returns the end written. A lone surrogate
// becomes the replacement character.
char* EncodeUtf8(char* out, std::u16string_view text, bool escape);

// Copies the run of printable ASCII (0x20 to 0x7F) that starts the input to
// `out`, one byte per character, and returns its length: the fast path of
// every escape, since listing text is almost all printable ASCII.
std::size_t CopyPrintableAscii(char* out, const char16_t* text, std::size_t count);
std::size_t CopyPrintableAscii(char* out, const std::uint8_t* bytes, std::size_t count);

// Control characters and DEL as "\xHH", for one-line reports on standard
// error (an entry name may hold a line break: that may be why it failed).
std::u16string EscapeForReport(std::u16string_view text);

}  // namespace quillon
