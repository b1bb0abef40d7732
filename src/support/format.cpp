#include "support/format.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "support/text.h"

namespace quillon {

namespace {
char16_t g_decimal_separator = u'.';
}

void AppendDecimal(std::u16string& out, std::int64_t value, int min_digits) {
  // Digits are made right to left in a local buffer and appended in one go:
  // the listing writes several numbers on every line.
  char16_t digits[48];
  char16_t* end = digits + sizeof digits / sizeof digits[0];
  char16_t* p = end;
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  do {
    *--p = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (min_digits > 24) min_digits = 24;
  while (end - p < min_digits) *--p = u'0';
  if (value < 0) *--p = u'-';
  out.append(p, static_cast<std::size_t>(end - p));
}

std::u16string DecimalText(std::int64_t value, int min_digits) {
  std::u16string out;
  AppendDecimal(out, value, min_digits);
  return out;
}

void AppendHex(std::u16string& out, std::uint64_t value, int min_digits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t digits[40];
  char16_t* end = digits + sizeof digits / sizeof digits[0];
  char16_t* p = end;
  do {
    *--p = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  if (min_digits > 24) min_digits = 24;
  while (end - p < min_digits) *--p = u'0';
  out.append(p, static_cast<std::size_t>(end - p));
}

void AppendColumn(std::u16string& out, std::u16string_view text, std::size_t width) {
  if (text.size() >= width) {
    out.append(text.substr(0, width));
  } else {
    out.append(text);
    out.append(width - text.size(), u' ');
  }
}

void AppendFloatGeneral(std::u16string& out, double value) {
  if (std::isnan(value)) {
    out.append(u"NAN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? u"-INF" : u"INF");
    return;
  }
  if (value == 0) {
    out.push_back(u'0');
    return;
  }
  // Round to 15 significant digits once; the exponent after rounding decides
  // the notation (9.999999999999999E14 rounds up to 1E15).
  char buf[40];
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

  if (negative) out.push_back(u'-');
  if (exponent >= -4 && exponent <= 14) {
    if (exponent < 0) {
      out.push_back(u'0');
      out.push_back(g_decimal_separator);
      out.append(static_cast<std::size_t>(-exponent - 1), u'0');
      for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
    } else {
      for (int i = 0; i <= exponent; ++i)
        out.push_back(i < n ? static_cast<char16_t>(digits[i]) : u'0');
      if (n > exponent + 1) {
        out.push_back(g_decimal_separator);
        for (int i = exponent + 1; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
      }
    }
  } else {
    out.push_back(static_cast<char16_t>(digits[0]));
    if (n > 1) {
      out.push_back(g_decimal_separator);
      for (int i = 1; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
    }
    out.push_back(u'E');
    AppendDecimal(out, exponent);
  }
}

std::u16string FloatGeneralText(double value) {
  std::u16string out;
  AppendFloatGeneral(out, value);
  return out;
}

char16_t DecimalSeparator() { return g_decimal_separator; }

void SetDecimalSeparator(char16_t separator) { g_decimal_separator = separator; }

void InitDecimalSeparatorFromEnvironment() {
  g_decimal_separator = u'.';
  // Ask the environment's locale without making it the C library's global one,
  // so that nothing else in the program changes with it.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  if (radix != nullptr && *radix != '\0') {
    const std::u16string text = FromUtf8(radix);
    if (text.size() == 1) g_decimal_separator = text[0];
  }
  freelocale(loc);
}

}  // namespace quillon
