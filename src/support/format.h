#pragma once
// Number and column formatting of the listing and the units. Everything
// appends to a text (UTF-16 for the units, UTF-8 bytes for the listing) so
// that hot paths build a line without temporaries.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillon {

// Decimal, at least min_digits digits (leading zeros), "-" before the digits
// of a negative number: the "%4.4d" family. min_digits 0 or 1 is plain "%d".
void AppendDecimal(std::u16string& out, std::int64_t value, int min_digits = 1);
void AppendDecimal(std::string& out, std::int64_t value, int min_digits = 1);
// The same written at `out`, which must have room for kMaxDecimalChars (bytes
// past the end returned may be overwritten); returns the end.
inline constexpr std::size_t kMaxDecimalChars = 25;
char* FormatDecimalAnyValue(char* out, std::int64_t value, int min_digits);
// "00" to "99": two digits per division.
inline constexpr char kDecimalDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// Inline for the listing's millions of slots, indexes and line numbers:
// positive, below 10000, in a field of up to eight digits. Those are made as
// one word, "0000" and the four digits, of which the last `width` bytes are
// moved first and stored (the caller's room allows all eight).
inline char* FormatDecimal(char* out, std::int64_t value, int min_digits = 1) {
  if constexpr (std::endian::native == std::endian::little) {
    if (value >= 0 && value < 10000 && min_digits <= 8) {
      const auto number = static_cast<std::uint32_t>(value);
      const int digits = number < 100 ? (number < 10 ? 1 : 2) : (number < 1000 ? 3 : 4);
      const int width = digits > min_digits ? digits : min_digits;
      char eight[8] = {'0', '0', '0', '0'};
      std::memcpy(eight + 4, kDecimalDigitPairs + 2 * (number / 100), 2);
      std::memcpy(eight + 6, kDecimalDigitPairs + 2 * (number % 100), 2);
      std::uint64_t word;
      std::memcpy(&word, eight, 8);
      word >>= 8 * (8 - width);
      std::memcpy(out, &word, 8);
      return out + width;
    }
  }
  return FormatDecimalAnyValue(out, value, min_digits);
}
std::u16string DecimalText(std::int64_t value, int min_digits = 1);

// The program's one table of upper-case hexadecimal digits.
inline constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Upper-case hexadecimal, at least min_digits digits: the "%8.8x" family.
void AppendHex(std::u16string& out, std::uint64_t value, int min_digits = 1);
void AppendHex(std::string& out, std::uint64_t value, int min_digits = 1);
// The same written at `out`, which must have room for kMaxHexChars; returns the end.
inline constexpr std::size_t kMaxHexChars = 24;
char* FormatHex(char* out, std::uint64_t value, int min_digits = 1);

// Left-aligned in exactly `width` characters, padded with blanks or cut: "%-20.20s".
void AppendColumn(std::u16string& out, std::u16string_view text, std::size_t width);

// General floating-point format with 15 significant digits: fixed notation
// for magnitudes from 0.0001 up to 15 integer digits, otherwise d.dddE[-]x;
// "INF", "-INF", "NAN"; `separator` between the integer and the fraction.
void AppendFloatGeneral(std::u16string& out, double value, char16_t separator = u'.');
// The same as UTF-8 (a separator outside ASCII takes several bytes).
void AppendFloatGeneral(std::string& out, double value, char16_t separator = u'.');
std::u16string FloatGeneralText(double value, char16_t separator = u'.');

}  // namespace quillon
