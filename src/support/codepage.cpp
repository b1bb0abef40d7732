#include "support/codepage.h"

#include <array>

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

char EncodeOne(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

void AppendAnsiToText(std::u16string& out, const std::uint8_t* bytes, std::size_t count) {
  const std::size_t start = out.size();
  out.resize(start + count);
  char16_t* dst = out.data() + start;
  for (std::size_t i = 0; i < count; ++i) dst[i] = kDecode[bytes[i]];
}

std::u16string AnsiToText(const std::uint8_t* bytes, std::size_t count) {
  std::u16string out;
  AppendAnsiToText(out, bytes, count);
  return out;
}

void AppendTextToAnsi(std::string& out, std::u16string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* dst = out.data() + start;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
