#pragma once
// The "ANSI code page": Windows-1252, fixed whatever the locale. The five bytes
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// controls of the same value, so every byte round-trips.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

std::u16string AnsiToText(const std::uint8_t* bytes, std::size_t count);
void AppendAnsiToText(std::u16string& out, const std::uint8_t* bytes, std::size_t count);
// The same into the caller's storage, which has room for `count` characters.
void AnsiToUtf16(char16_t* out, const std::uint8_t* bytes, std::size_t count);

// Writes the bytes as UTF-8 with every character below 32 as "#" + its
// decimal code: the listing's form of a text from a class file, made without a
// UTF-16 step. `out` must have room for 3 bytes per input byte, the longest
// form any byte takes. Returns the end written.
char* AnsiToEscapedUtf8(char* out, const std::uint8_t* bytes, std::size_t count);
void AppendAnsiAsEscapedUtf8(std::string& out, std::string_view bytes);

// A character the code page cannot represent is written as "?".
std::string TextToAnsi(std::u16string_view text);
void AppendTextToAnsi(std::string& out, std::u16string_view text);

}  // namespace quillon
