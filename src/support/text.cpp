#include "support/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillon {

namespace {

void PushCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void PushUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Walks UTF-16 code points; a lone surrogate is handed over as it is.
template <typename Sink>
void ForEachCodePoint(std::u16string_view text, Sink sink) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      sink(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00), false);
      ++i;
    } else {
      sink(char32_t(c), c >= 0xD800 && c < 0xE000);
    }
  }
}

}  // namespace

std::u16string FromUtf8(std::string_view bytes) {
  const size_t n = bytes.size();
  // Names and paths are mostly ASCII: the run of it at the start is widened
  // in one go.
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  std::u16string out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
  if (i == n) return out;
  out.reserve(n);
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cb = static_cast<unsigned char>(bytes[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cb & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
    if (ok) {
      PushCodePoint(out, cp);
      i += len;
    } else {
      out.push_back(static_cast<char16_t>(0xDC00 + b));
      ++i;
    }
  }
  return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Slow path for the rest of the text only.
      ForEachCodePoint(text.substr(i), [&](char32_t cp, bool lone) {
        PushUtf8(out, lone ? char32_t(0xFFFD) : cp);
      });
      return;
    }
  }
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(out, text);
  return out;
}

std::string ToNativeBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&](char32_t cp, bool lone) {
    if (lone && cp >= 0xDC80 && cp <= 0xDCFF) out.push_back(static_cast<char>(cp - 0xDC00));
    else PushUtf8(out, lone ? char32_t(0xFFFD) : cp);
  });
  return out;
}

std::u16string Ascii(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::u16string FoldedText(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Most texts compared are the same in the same case.
  if (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

int CompareText(std::u16string_view a, std::u16string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  // Four characters at a time up to the block that differs.
  for (; i + 4 <= common; i += 4) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) break;
  }
  for (; i < common; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void ReplaceAll(std::u16string& text, char16_t from, char16_t to) {
  for (char16_t& c : text)
    if (c == from) c = to;
}

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return;
  std::u16string out;
  size_t start = 0;
  for (size_t pos; (pos = text.find(from, start)) != std::u16string::npos; start = pos + from.size()) {
    out.append(text, start, pos - start);
    out.append(to);
  }
  if (start == 0) return;
  out.append(text, start);
  text = std::move(out);
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace quillon
