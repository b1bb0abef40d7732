/*
 * Writes Java values as Object Pascal text, appending to the caller's buffer. Plain literals
 * double their quotes. Constants move control characters out of the quotes as #codes. Floats use
 * the general format, unless the 15-digit text would overflow.
 */
#include "generator/pascal_text.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/format.h"

namespace quillon {

void AppendPascalStringLiteral(std::u16string& out, std::u16string_view text) {
  out.push_back(u'\'');
  for (char16_t c : text) {
    if (c == u'\'') out.push_back(u'\'');
    out.push_back(c);
  }
  out.push_back(u'\'');
}

void AppendPascalStringConstant(std::u16string& out, std::u16string_view text) {
  if (text.empty()) {
    out.append(u"''");
    return;
  }
  bool quoted = false;
  for (char16_t c : text) {
    // A character below 32 closes any open quote run and becomes a #code; the next printable
    // character reopens the quotes, so "a\nb" gives 'a'#10'b'.
    if (c < 32) {
      if (quoted) out.push_back(u'\'');
      quoted = false;
      out.push_back(u'#');
      AppendDecimal(out, c);
      continue;
    }
    if (!quoted) out.push_back(u'\'');
    quoted = true;
    if (c == u'\'') out.push_back(u'\'');
    out.push_back(c);
  }
  if (quoted) out.push_back(u'\'');
}

namespace {

// True when the 15-significant-digit rounding of a finite value is larger
// than the largest double.
bool RoundsBeyondDoubleRange(double value) {
  // Only magnitudes of 1e308 or more can round past the largest double, so smaller values skip the
  // text round trip.
  if (std::fabs(value) < 1e308) return false;
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", value);
  return std::isinf(std::strtod(text, nullptr));
}

}  // namespace

void AppendPascalFloatConstant(std::u16string& out, double value) {
  if (std::isnan(value)) {
    out.append(u"0.0 / 0.0");
  } else if (std::isinf(value)) {
    out.append(value < 0 ? u"-1.0 / 0.0" : u"1.0 / 0.0");
  } else if (RoundsBeyondDoubleRange(value)) {
    // d.dddddddddddddddde+308 -> d.ddddddddddddddddE308, trailing zeros dropped.
    char text[40];
    // Seventeen significant digits read back as the same finite double, so this text cannot
    // overflow.
    std::snprintf(text, sizeof text, "%.16e", value);
    std::string_view digits(text);
    const std::size_t e = digits.find('e');
    std::string_view mantissa = digits.substr(0, e);
    while (mantissa.back() == '0') mantissa.remove_suffix(1);
    if (mantissa.back() == '.') mantissa.remove_suffix(1);
    for (char c : mantissa) out.push_back(c == '.' ? DecimalSeparator() : static_cast<char16_t>(c));
    out.push_back(u'E');
    // atoi reads the exponent without its sign or leading zeros: "+308" gives 308.
    AppendDecimal(out, std::atoi(text + e + 1));
  } else {
    AppendFloatGeneral(out, value);
  }
}

}  // namespace quillon
