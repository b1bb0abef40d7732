#include "platform/temporary_names.h"

#include <atomic>
#include <limits>

#include "platform/process.h"

namespace quillon::platform {

namespace {

constexpr std::u16string_view kPrefix = u".quillon-";
constexpr std::u16string_view kSuffix = u".tmp";

// Takes a number as the names write them (decimal, from 1, no leading zero)
// from the front of `text`, up to `most`; nothing when there is none or it is
// larger.
std::optional<std::uint64_t> TakeNumber(std::u16string_view& text, std::uint64_t most) {
  if (text.empty() || text[0] < u'1' || text[0] > u'9') return std::nullopt;
  std::size_t length = 0;
  std::uint64_t value = 0;
  while (length < text.size() && text[length] >= u'0' && text[length] <= u'9') {
    const std::uint64_t digit = text[length] - u'0';
    if (value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++length;
  }
  text.remove_prefix(length);
  return value;
}

}  // namespace

std::string TemporaryFileName(unsigned long process, std::uint64_t serial) {
  return ".quillon-" + std::to_string(process) + "-" + std::to_string(serial) + ".tmp";
}

std::string NextTemporaryFileName() {
  static std::atomic<std::uint64_t> serial{0};
  // Asked every time: a child made by fork names its files after itself.
  return TemporaryFileName(ProcessId(), serial.fetch_add(1, std::memory_order_relaxed) + 1);
}

std::optional<unsigned long> ProcessOfTemporaryFile(std::u16string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const std::optional<std::uint64_t> process = TakeNumber(name, std::numeric_limits<std::uint32_t>::max());
  if (!process || !name.starts_with(u'-')) return std::nullopt;
  name.remove_prefix(1);
  if (!TakeNumber(name, std::numeric_limits<std::uint64_t>::max()) || !name.empty()) return std::nullopt;
  return static_cast<unsigned long>(*process);
}

}  // namespace quillon::platform
