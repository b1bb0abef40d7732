#include "generator/types/pascal_text.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "generator/types/reserved_words.h"
#include "support/codepage.h"
#include "support/escape.h"
#include "support/format.h"

namespace quillon {

namespace {

constexpr bool IsIdentifierLetter(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_') return true;
  if (c < 0xAA) return false;
  if (c <= 0xFF) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  switch (c) {
    // The letters of Windows-1252's 0x80-0x9F row.
    case 0x0152: case 0x0153: case 0x0160: case 0x0161: case 0x0178: case 0x017D: case 0x017E:
    case 0x0192:
      return true;
    default:
      return false;
  }
}

}  // namespace

// For each ASCII character: 1 for a letter or "_", 2 for a digit, else 0.
// Nearly every name is ASCII; each of its characters is one look.
constexpr std::array<std::uint8_t, 128> kAsciiIdentifier = [] {
  std::array<std::uint8_t, 128> table{};
  for (char16_t c = 0; c < 128; ++c) table[c] = IsIdentifierLetter(c) ? 1 : (c >= u'0' && c <= u'9') ? 2 : 0;
  return table;
}();

bool IsPascalIdentifier(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxPascalName) return false;
  if (name[0] < 128 ? kAsciiIdentifier[name[0]] != 1 : !IsIdentifierLetter(name[0])) return false;
  for (char16_t c : name.substr(1))
    if (c < 128 ? kAsciiIdentifier[c] == 0 : !IsIdentifierLetter(c)) return false;
  return true;
}

bool IsPascalTypeName(std::u16string_view type) {
  constexpr std::u16string_view kArray = u"TJavaArray<";
  while (type.starts_with(kArray) && type.ends_with(u'>')) {
    type.remove_prefix(kArray.size());
    type.remove_suffix(1);
  }
  for (std::size_t dot; (dot = type.find(u'.')) != std::u16string_view::npos; type.remove_prefix(dot + 1)) {
    std::u16string_view segment = type.substr(0, dot);
    if (segment.starts_with(u'&')) segment.remove_prefix(1);
    if (!IsPascalIdentifier(segment)) return false;
  }
  return IsPascalIdentifier(type);
}

bool IsPascalUnitName(std::u16string_view unit) {
  for (;;) {
    const std::size_t dot = unit.find(u'.');
    if (!IsPascalIdentifier(unit.substr(0, dot))) return false;
    if (dot == std::u16string_view::npos) return true;
    unit.remove_prefix(dot + 1);
  }
}

namespace {

// Text appended as it is, or in the unit's code page.
void AppendAs(std::u16string& out, std::u16string_view text) { out.append(text); }
void AppendAs(std::string& out, std::u16string_view text) { AppendTextToAnsi(out, text); }

template <class Out>
void AppendUnitNameTo(Out& out, std::u16string_view unit) {
  for (bool first = true;; first = false) {
    const std::size_t dot = unit.find(u'.');
    const std::u16string_view segment = unit.substr(0, dot);
    if (!first) out.push_back('.');
    // Directive words (name, index, ...) are accepted as unit segments; only
    // the reserved words proper need the escape.
    if (IsReservedKeyword(segment)) out.push_back('&');
    AppendAs(out, segment);
    if (dot == std::u16string_view::npos) return;
    unit.remove_prefix(dot + 1);
  }
}

template <class Out>
void AppendCommentTextTo(Out& out, std::u16string_view text) {
  for (char16_t c : text) {
    if (c < 32) {
      AppendAs(out, EscapeControlChars(text));
      return;
    }
  }
  AppendAs(out, text);
}

}  // namespace

void AppendPascalUnitName(std::u16string& out, std::u16string_view unit) { AppendUnitNameTo(out, unit); }
void AppendPascalUnitName(std::string& out, std::u16string_view unit) { AppendUnitNameTo(out, unit); }

void AppendPascalCommentText(std::u16string& out, std::u16string_view text) { AppendCommentTextTo(out, text); }
void AppendPascalCommentText(std::string& out, std::u16string_view text) { AppendCommentTextTo(out, text); }

void AppendPascalStringConstant(std::u16string& out, std::u16string_view text) {
  if (text.empty()) {
    out.append(u"''");
    return;
  }
  bool quoted = false;
  for (char16_t c : text) {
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

void AppendPascalStringConstant(std::string& out, std::u16string_view text) {
  // Made as text and then written in the code page, which maps no other
  // character to a quote or to a control character.
  thread_local std::u16string literal;
  literal.clear();
  AppendPascalStringConstant(literal, text);
  AppendTextToAnsi(out, literal);
}

namespace {

// True when the 15-significant-digit rounding of a finite value is larger
// than the largest double.
bool RoundsBeyondDoubleRange(double value) {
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
    std::snprintf(text, sizeof text, "%.16e", value);
    std::string_view digits(text);
    const std::size_t e = digits.find('e');
    std::string_view mantissa = digits.substr(0, e);
    while (mantissa.back() == '0') mantissa.remove_suffix(1);
    if (mantissa.back() == '.') mantissa.remove_suffix(1);
    for (char c : mantissa) out.push_back(static_cast<char16_t>(c));
    out.push_back(u'E');
    AppendDecimal(out, std::atoi(text + e + 1));
  } else {
    AppendFloatGeneral(out, value);
  }
}

}  // namespace quillon
