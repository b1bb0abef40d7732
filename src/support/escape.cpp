/*
 * Escapes control characters in UTF-16 text, either as "#" plus the decimal code in a new or
 * appended text, or as "\xHH" for reports, and encodes UTF-16 to UTF-8 with optional "#" escapes.
 * The encoder alternates between CopyPrintableAscii and a one-character general path.
 * CopyPrintableAscii copies the leading printable ASCII run in bulk, with SSE2 where available and
 * a scalar loop otherwise. Text that is mostly ASCII therefore takes few branches.
 */
#include "support/escape.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/format.h"

namespace quillon {

void AppendEscapedControlChars(std::u16string& out, std::u16string_view text) {
  out.reserve(out.size() + text.size());
  for (char16_t c : text) {
    if (c < 32) {
      out.push_back(u'#');
      AppendDecimal(out, c);
    } else {
      out.push_back(c);
    }
  }
}

std::u16string EscapeControlChars(std::u16string_view text) {
  std::u16string out;
  AppendEscapedControlChars(out, text);
  return out;
}

std::size_t CopyPrintableAscii(char* out, const char16_t* text, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Eight code units at a time while all are in 0x20..0x7F, narrowed at once.
  // (Signed compares: units of 0x8000 and up count as below 0x20.)
  const __m128i space = _mm_set1_epi16(0x20);
  const __m128i delete_char = _mm_set1_epi16(0x7F);
  for (; i + 8 <= count; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    // A unit is outside when it is below 0x20 as a signed value (which also catches 0x8000 and up)
    // or above 0x7F; any such unit ends the block loop, and the scalar loop then finds exactly
    // where the run stops.
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(units, space), _mm_cmpgt_epi16(units, delete_char));
    if (_mm_movemask_epi8(outside) != 0) break;
    // All eight units fit in a byte here, so the saturating pack loses nothing; only the low eight
    // bytes are stored.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
  }
#endif
  for (; i < count && text[i] >= 0x20 && text[i] <= 0x7F; ++i) out[i] = static_cast<char>(text[i]);
  return i;
}

std::size_t CopyPrintableAscii(char* out, const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: as signed bytes, everything from 0x80 up is
  // negative, so one compare finds what is not in 0x20..0x7F.
  const __m128i space = _mm_set1_epi8(0x20);
  for (; i + 16 <= count; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(_mm_cmplt_epi8(block, space)) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), block);
  }
#endif
  for (; i < count && bytes[i] >= 0x20 && bytes[i] < 0x80; ++i) out[i] = static_cast<char>(bytes[i]);
  return i;
}

char* EncodeUtf8(char* p, std::u16string_view text, bool escape) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
    const std::size_t run = CopyPrintableAscii(p, text.data() + i, n - i);
    p += run;
    i += run;
    if (i >= n) break;
    // One code unit (or surrogate pair) the general way, then back to the fast path.
    const char16_t c = text[i++];
    if (c < 32) {
      if (escape) p = WriteControlEscape(p, c);
      else *p++ = static_cast<char>(c);
    } else if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c < 0xE000) {
      char32_t cp = 0xFFFD;
      // Only a high surrogate followed by a low one forms a pair: D83D DE00 gives 0x10000 + (0x3D
      // << 10) + 0x200 = 0x1F600, written as four bytes. Any other surrogate keeps 0xFFFD and is
      // written as the three bytes EF BF BD, and the unit after it is left for the next round.
      if (c < 0xDC00 && i < n && text[i] >= 0xDC00 && text[i] < 0xE000) {
        cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
        *p++ = static_cast<char>(0xF0 | (cp >> 18));
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      } else {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
      }
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return p;
}

std::u16string EscapeForReport(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // DEL, 127, is escaped here too, unlike in the "#" escapes; line feed 10 becomes \x0A.
    if (c < 32 || c == 127) {
      out += u"\\x";
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace quillon
