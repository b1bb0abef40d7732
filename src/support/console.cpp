#include "support/console.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <unistd.h>

#include "support/text.h"

namespace quillon {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;

thread_local std::string* t_capture = nullptr;

// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// One pass from UTF-16 to UTF-8, escaping control characters on the way:
// the listing sends every line through here. The target has room for 3 bytes
// per code unit, the longest form any of them takes. Returns the end written.
char* EncodeInto(char* p, std::u16string_view text, bool escape) {
  const std::size_t n = text.size();
  const __m128i space = _mm_set1_epi16(0x20);
  const __m128i delete_char = _mm_set1_epi16(0x7F);
  std::size_t i = 0;
  for (;;) {
    // Listing text is almost all printable ASCII: take it eight code units at
    // a time while every one of them is in 0x20..0x7F, narrowing them at once.
    // (Signed compares: units of 0x8000 and up count as below 0x20.)
    for (; i + 8 <= n; i += 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const __m128i outside =
          _mm_or_si128(_mm_cmplt_epi16(units, space), _mm_cmpgt_epi16(units, delete_char));
      if (_mm_movemask_epi8(outside) != 0) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
      p += 8;
    }
    if (i >= n) break;
    // One code unit (or surrogate pair) the general way, then back to the fast path.
    const char16_t c = text[i++];
    if (c >= 32 && c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 32) {
      if (escape) {
        *p++ = '#';
        if (c >= 10) *p++ = static_cast<char>('0' + c / 10);
        *p++ = static_cast<char>('0' + c % 10);
      } else {
        *p++ = static_cast<char>(c);
      }
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c < 0xE000) {
      char32_t cp = 0xFFFD;  // a lone surrogate shows as the replacement character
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
}  // namespace

ConsoleOutput::ConsoleOutput()
    : buffer_(new char[kBufferSize]), interactive_(::isatty(1) != 0) {}

ConsoleOutput& ConsoleOutput::Instance() {
  static ConsoleOutput* instance = new ConsoleOutput();  // outlives static destructors
  return *instance;
}

void ConsoleOutput::CaptureInto(std::string* sink) { t_capture = sink; }

std::string* ConsoleOutput::CaptureSink() const { return t_capture; }

void ConsoleOutput::Append(std::u16string_view text, bool escape, bool line_end) {
  if (discard_) return;
  const std::size_t worst = text.size() * 3 + 1;
  if (std::string* capture = t_capture; capture != nullptr) {
    const std::size_t start = capture->size();
    capture->resize(start + worst);
    char* end = EncodeInto(capture->data() + start, text, escape);
    if (line_end) *end++ = '\n';
    capture->resize(static_cast<std::size_t>(end - capture->data()));
    return;
  }
  if (used_ + worst > kBufferSize) {
    Flush();
    if (worst > kBufferSize) {  // a line longer than the whole buffer goes out on its own
      std::string big(worst, '\0');
      char* end = EncodeInto(big.data(), text, escape);
      if (line_end) *end++ = '\n';
      WriteOut(big.data(), static_cast<std::size_t>(end - big.data()));
      return;
    }
  }
  char* end = EncodeInto(buffer_.get() + used_, text, escape);
  if (line_end) *end++ = '\n';
  used_ = static_cast<std::size_t>(end - buffer_.get());
  if (interactive_) Flush();
}

void ConsoleOutput::WriteUtf8(std::string_view bytes) {
  if (discard_) return;
  if (std::string* capture = t_capture; capture != nullptr) {
    capture->append(bytes);
    return;
  }
  if (used_ + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() > kBufferSize) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  if (interactive_) Flush();
}

void ConsoleOutput::Flush() {
  if (used_ == 0) return;
  WriteOut(buffer_.get(), used_);
  used_ = 0;
}

void ConsoleOutput::WriteOut(const char* data, std::size_t size) {
  if (failed_) return;
  const int error = WriteAll(1, data, size);
  if (error == 0) return;
  // Reported once; the rest of the output has nowhere to go.
  failed_ = true;
  std::string line = "quillon: standard output: ";
  line.append(std::strerror(error));
  line.push_back('\n');
  WriteAll(2, line.data(), line.size());
}

void ErrorLine(std::u16string_view text) {
  Console().Flush();
  std::string line = ToUtf8(text);
  line.push_back('\n');
  WriteAll(2, line.data(), line.size());
}

}  // namespace quillon
