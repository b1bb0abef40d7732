#pragma once
// Number and column formatting of the listing and the units. Everything
// appends to a text (UTF-16 for the units, UTF-8 bytes for the listing) so
// that hot paths build a line without temporaries.

#include <cstdint>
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
char* FormatDecimal(char* out, std::int64_t value, int min_digits = 1);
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
// "INF", "-INF", "NAN". Uses the process's decimal separator.
void AppendFloatGeneral(std::u16string& out, double value);
// The same as UTF-8 (a separator outside ASCII takes several bytes).
void AppendFloatGeneral(std::string& out, double value);
std::u16string FloatGeneralText(double value);

// The process's decimal separator: starts as the decimal point of the
// LC_NUMERIC locale of the environment, then may be set for the rest of the run.
char16_t DecimalSeparator();
void SetDecimalSeparator(char16_t separator);
void InitDecimalSeparatorFromEnvironment();

}  // namespace quillon
