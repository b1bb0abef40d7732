/*
 * Converts between UTF-8 bytes and UTF-16 text so that bytes which are not UTF-8 survive a round
 * trip. FromUtf8 turns each bad byte b into the lone surrogate 0xDC00+b, and ToNativeBytes turns
 * lone surrogates 0xDC80–0xDCFF back into those bytes, so a path from the system goes back as the
 * same bytes. ToUtf8 and AppendUtf8 write any lone surrogate as U+FFFD instead.
 */
#include "platform/utf8.h"

namespace quillon::platform {

namespace {

// U+1F600 becomes 0xF600 after the subtraction, then 0xD800+0x3D=0xD83D and 0xDC00+0x200=0xDE00.
void PushCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// U+00E9 becomes 0xC0|3=0xC3 and 0x80|0x29=0xA9.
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
      // An unpaired surrogate is flagged so that each sink chooses how to write it.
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
    // len stays 0 for a stray continuation byte or a lead of 0xF8 and up, and a sequence cut off
    // at the end also fails.
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cb = static_cast<unsigned char>(bytes[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cb & 0x3F);
    }
    // This rejects overlong forms (C0 80 decodes to 0, below 0x80) and values past 0x10FFFF. It
    // also rejects encoded surrogates, which would otherwise come out looking like escaped bytes.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
    if (ok) {
      PushCodePoint(out, cp);
      i += len;
    } else {
      // Only the lead byte is escaped, and the bytes after it are read again on their own: E2 28
      // gives 0xDCE2, then "(".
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
    // This reverses FromUtf8's escape: 0xDCE2 gives back the byte 0xE2.
    if (lone && cp >= 0xDC80 && cp <= 0xDCFF) out.push_back(static_cast<char>(cp - 0xDC00));
    else PushUtf8(out, lone ? char32_t(0xFFFD) : cp);
  });
  return out;
}

}  // namespace quillon::platform
