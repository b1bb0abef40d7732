#include "support/codepage.h"

#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/escape.h"

namespace quillon {

namespace {

// 0x80..0x9F of Windows-1252; the undefined bytes keep their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::array<char16_t, 256> MakeDecodeTable() {
  std::array<char16_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
  for (int i = 0; i < 32; ++i) t[0x80 + i] = kHighControls[i];
  return t;
}

constexpr std::array<char16_t, 256> kDecode = MakeDecodeTable();

// Each byte's escaped UTF-8 form: its length, then up to three bytes.
struct Utf8Form {
  std::uint8_t length;
  char bytes[3];
};

constexpr std::array<Utf8Form, 256> MakeUtf8Table() {
  std::array<Utf8Form, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const char16_t c = kDecode[i];
    Utf8Form& f = t[i];
    if (c < 32) {
      char* end = WriteControlEscape(f.bytes, c);
      f.length = static_cast<std::uint8_t>(end - f.bytes);
    } else if (c < 0x80) {
      f = {1, {static_cast<char>(c), 0, 0}};
    } else if (c < 0x800) {
      f = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
    } else {
      f = {3, {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))}};
    }
  }
  return t;
}

constexpr std::array<Utf8Form, 256> kEscapedUtf8 = MakeUtf8Table();

char EncodeOne(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

void AnsiToUtf16(char16_t* out, const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen ASCII bytes at a time (nearly all of a class file's text),
  // widened without the table.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(block) != 0) {
      for (std::size_t k = i; k < i + 16; ++k) out[k] = kDecode[bytes[k]];
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(block, zero));
  }
#endif
  for (; i < count; ++i) out[i] = kDecode[bytes[i]];
}

void AppendAnsiToText(std::u16string& out, const std::uint8_t* bytes, std::size_t count) {
  const std::size_t start = out.size();
  out.resize(start + count);
  AnsiToUtf16(out.data() + start, bytes, count);
}

std::u16string AnsiToText(const std::uint8_t* bytes, std::size_t count) {
  std::u16string out;
  AppendAnsiToText(out, bytes, count);
  return out;
}

namespace {

// Printable ASCII (0x20 to 0x7F) in every byte of a word: no high bit, and
// adding 0x60 to each (which cannot carry without a high bit) sets it.
constexpr bool AllPrintable(std::uint64_t word, std::uint64_t ones) {
  return ((word | ~(word + 0x60 * ones)) & (0x80 * ones)) == 0;
}

template <typename Word>
bool CopyWordsIfPrintable(char* out, const std::uint8_t* bytes, std::size_t count) {
  constexpr std::uint64_t kOnes = static_cast<Word>(0x0101010101010101ull);
  Word first;
  Word last;
  std::memcpy(&first, bytes, sizeof(Word));
  std::memcpy(&last, bytes + count - sizeof(Word), sizeof(Word));
  if (!AllPrintable(first, kOnes) || !AllPrintable(last, kOnes)) return false;
  std::memcpy(out, &first, sizeof(Word));
  std::memcpy(out + count - sizeof(Word), &last, sizeof(Word));
  return true;
}

// Copies the bytes when every one of them is printable ASCII, the case of
// nearly every text of a class file; says whether it did. A text shorter
// than a block is read as two overlapping words, so that no byte is handled
// on its own.
bool CopyIfAllPrintable(char* out, const std::uint8_t* bytes, std::size_t count) {
  if (count < 4) {
    for (std::size_t i = 0; i < count; ++i) {
      if (bytes[i] < 0x20 || bytes[i] >= 0x80) return false;
      out[i] = static_cast<char>(bytes[i]);
    }
    return true;
  }
  if (count < 8) return CopyWordsIfPrintable<std::uint32_t>(out, bytes, count);
#if defined(__SSE2__)
  if (count < 16) return CopyWordsIfPrintable<std::uint64_t>(out, bytes, count);
  // As signed bytes everything from 0x80 up is negative, so one compare
  // finds what is not printable; the last block overlaps the one before.
  const __m128i space = _mm_set1_epi8(0x20);
  for (std::size_t i = 0;; i += 16) {
    if (i + 16 > count) i = count - 16;
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(_mm_cmplt_epi8(block, space)) != 0) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), block);
    if (i + 16 == count) return true;
  }
#else
  for (std::size_t i = 0;; i += 8) {
    if (i + 8 > count) i = count - 8;
    if (!CopyWordsIfPrintable<std::uint64_t>(out + i, bytes + i, 8)) return false;
    if (i + 8 == count) return true;
  }
#endif
}

}  // namespace

char* AnsiToEscapedUtf8(char* out, const std::uint8_t* bytes, std::size_t count) {
  if (CopyIfAllPrintable(out, bytes, count)) return out + count;
  // What was copied before a byte that is not printable is copied again.
  std::size_t i = CopyPrintableAscii(out, bytes, count);
  out += i;
  for (; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x80) {  // nearly all of a class file's text
      *out++ = static_cast<char>(b);
      continue;
    }
    const Utf8Form& f = kEscapedUtf8[b];
    // Copying all three bytes is safe (the caller left room) and branch-free.
    out[0] = f.bytes[0];
    out[1] = f.bytes[1];
    out[2] = f.bytes[2];
    out += f.length;
  }
  return out;
}

void AppendAnsiAsEscapedUtf8(std::string& out, std::string_view bytes) {
  const std::size_t start = out.size();
  out.resize(start + 3 * bytes.size());
  char* end = AnsiToEscapedUtf8(out.data() + start,
                                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendTextToAnsi(std::string& out, std::u16string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* dst = out.data() + start;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen ASCII units at a time (nearly all of a unit's text), narrowed
  // without a look at each.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i low_half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i high_half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 8));
    const __m128i beyond = _mm_and_si128(_mm_or_si128(low_half, high_half), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, zero)) != 0xFFFF) {
      for (std::size_t k = i; k < i + 16; ++k) dst[k] = text[k] < 0x80 ? static_cast<char>(text[k]) : EncodeOne(text[k]);
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(low_half, high_half));
  }
#endif
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    dst[i] = c < 0x80 ? static_cast<char>(c) : EncodeOne(c);
  }
}

std::string TextToAnsi(std::u16string_view text) {
  std::string out;
  AppendTextToAnsi(out, text);
  return out;
}

}  // namespace quillon
