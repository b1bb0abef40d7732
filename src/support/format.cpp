/*
 * Formats decimal, hexadecimal, fixed-width column and general floating-point text, each appended
 * to a UTF-16 text or a UTF-8 byte string. Digits are first written into a small char buffer by
 * FormatDecimal, FormatDecimalAnyValue or FormatHex, which return the end written; they are then
 * appended or widened. The float formatter is one template for both text types, and
 * AppendSeparator chooses how the separator is stored.
 */
#include "support/format.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/codepage.h"
#include "support/text.h"

namespace quillon {

namespace {
// Widened in place: appending the range of chars would go through a
// temporary text.
void AppendAsciiDigits(std::u16string& out, const char* first, const char* last) {
  AppendAnsiToText(out, reinterpret_cast<const std::uint8_t*>(first), static_cast<std::size_t>(last - first));
}
}

namespace {

void AppendSeparator(std::u16string& out, char16_t separator) { out.push_back(separator); }
// In a byte string the separator goes in as UTF-8, so a separator outside ASCII takes several
// bytes.
void AppendSeparator(std::string& out, char16_t separator) { AppendUtf8(out, std::u16string_view(&separator, 1)); }

template <typename Text>
void AppendFloatGeneralTo(Text& out, double value, char16_t separator) {
  using Char = typename Text::value_type;
  if (std::isnan(value)) {
    out.append(Text{Char('N'), Char('A'), Char('N')});
    return;
  }
  if (std::isinf(value)) {
    if (value < 0) out.push_back('-');
    out.append(Text{Char('I'), Char('N'), Char('F')});
    return;
  }
  // Negative zero compares equal to zero, so it prints as "0" without a sign.
  if (value == 0) {
    out.push_back('0');
    return;
  }
  // Round to 15 significant digits once; the exponent after rounding decides
  // the notation (9.999999999999999E14 rounds up to 1E15).
  char buf[40];
  // "%.14e" gives one digit before the point and fourteen after, fifteen significant digits in
  // all, which fit digits[15]. The loop below gathers them, skipping the sign and the point, and
  // atoi reads the exponent after the 'e'.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[15];
  int n = 0;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  const int exponent = std::atoi(p + 1);
  while (n > 1 && digits[n - 1] == '0') --n;

  if (negative) out.push_back('-');
  // Fixed notation runs from exponent -4 to 14. 0.00012 has digits "12" and exponent -4, giving
  // "0." then three zeros then "12". 123.5 has digits "1235" and exponent 2, giving "123" then
  // ".5". 1.5e-5 takes the else branch and prints as "1.5E-5".
  if (exponent >= -4 && exponent <= 14) {
    if (exponent < 0) {
      out.push_back('0');
      AppendSeparator(out, separator);
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      for (int i = 0; i < n; ++i) out.push_back(static_cast<Char>(digits[i]));
    } else {
      for (int i = 0; i <= exponent; ++i) out.push_back(static_cast<Char>(i < n ? digits[i] : '0'));
      if (n > exponent + 1) {
        AppendSeparator(out, separator);
        for (int i = exponent + 1; i < n; ++i) out.push_back(static_cast<Char>(digits[i]));
      }
    }
  } else {
    out.push_back(static_cast<Char>(digits[0]));
    if (n > 1) {
      AppendSeparator(out, separator);
      for (int i = 1; i < n; ++i) out.push_back(static_cast<Char>(digits[i]));
    }
    out.push_back('E');
    AppendDecimal(out, exponent);
  }
}

}  // namespace

void AppendDecimal(std::u16string& out, std::int64_t value, int min_digits) {
  char digits[kMaxDecimalChars];
  AppendAsciiDigits(out, digits, FormatDecimal(digits, value, min_digits));
}

void AppendDecimal(std::string& out, std::int64_t value, int min_digits) {
  char digits[kMaxDecimalChars];
  out.append(digits, static_cast<std::size_t>(FormatDecimal(digits, value, min_digits) - digits));
}

namespace {

// Most numbers of a listing have one to four digits: those take one to four
// comparisons and no division.
int DecimalDigits(std::uint64_t value) {
  // Example: 123456 is 10000 or more, so it becomes 12 with digits 5; 12 is then below 100, giving
  // 6.
  int digits = 1;
  for (;;) {
    if (value < 10) return digits;
    if (value < 100) return digits + 1;
    if (value < 1000) return digits + 2;
    if (value < 10000) return digits + 3;
    value /= 10000;
    digits += 4;
  }
}

}  // namespace

char* FormatDecimalAnyValue(char* out, std::int64_t value, int min_digits) {
  // Unsigned negation also gives the magnitude of the smallest int64, whose negation as a signed
  // value would overflow.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  // Count the digits first, so that they are written in place from the right.
  const int digits = DecimalDigits(magnitude);
  if (min_digits > 24) min_digits = 24;
  const int width = digits > min_digits ? digits : min_digits;
  if (value < 0) *out++ = '-';
  // Eight zeros are copied even when fewer padding places are needed; the bytes past end that this
  // may touch fall within the room the header requires.
  char* const end = out + width;
  // The padding first, for the usual few zeros as one store; the digits
  // then overwrite what lies under them.
  if (const int padding = width - digits; padding > 8) std::memset(out, '0', static_cast<std::size_t>(padding));
  else if (padding > 0) std::memcpy(out, "00000000", 8);
  char* p = end;
  // Example: -1234 with min_digits 6 has width 6. "-" is written, then eight zeros are copied,
  // then pair "34" and pair "12" are written from the right, leaving "-001234".
  while (magnitude >= 100) {
    const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    *--p = kDecimalDigitPairs[pair + 1];
    *--p = kDecimalDigitPairs[pair];
  }
  if (magnitude >= 10) {
    const auto pair = static_cast<std::size_t>(magnitude) * 2;
    *--p = kDecimalDigitPairs[pair + 1];
    *--p = kDecimalDigitPairs[pair];
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  return end;
}

std::u16string DecimalText(std::int64_t value, int min_digits) {
  std::u16string out;
  AppendDecimal(out, value, min_digits);
  return out;
}

char* FormatHex(char* out, std::uint64_t value, int min_digits) {
  if (min_digits > 24) min_digits = 24;
  // Counts significant nibbles up to 16. The write loop then emits width nibbles, and those above
  // the value's top are zero, which forms the padding: 0x1F with min_digits 4 gives "001F".
  int digits = 1;
  while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
  const int width = digits > min_digits ? digits : min_digits;
  char* const end = out + width;
  char* p = end;
  for (int i = 0; i < width; ++i) {
    *--p = static_cast<char>(kHexDigits[value & 0xF]);
    value >>= 4;
  }
  return end;
}

void AppendHex(std::u16string& out, std::uint64_t value, int min_digits) {
  char digits[kMaxHexChars];
  AppendAsciiDigits(out, digits, FormatHex(digits, value, min_digits));
}

void AppendHex(std::string& out, std::uint64_t value, int min_digits) {
  char digits[kMaxHexChars];
  out.append(digits, static_cast<std::size_t>(FormatHex(digits, value, min_digits) - digits));
}

void AppendColumn(std::u16string& out, std::u16string_view text, std::size_t width) {
  if (text.size() >= width) {
    out.append(text.substr(0, width));
  } else {
    out.append(text);
    out.append(width - text.size(), u' ');
  }
}

void AppendFloatGeneral(std::u16string& out, double value, char16_t separator) {
  AppendFloatGeneralTo(out, value, separator);
}

void AppendFloatGeneral(std::string& out, double value, char16_t separator) {
  AppendFloatGeneralTo(out, value, separator);
}

std::u16string FloatGeneralText(double value, char16_t separator) {
  std::u16string out;
  AppendFloatGeneral(out, value, separator);
  return out;
}

}  // namespace quillon
