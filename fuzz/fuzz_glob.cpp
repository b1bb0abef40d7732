// Bytes -> a glob (up to the first newline) and a dotted name (the rest), each
// byte one character. Short inputs must get the answer of plain backtracking;
// any input must be answered in time linear in the name (a slow one is a
// hang past the fuzzer's time-out).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/glob_reference.h"
#include "frontend/name_glob.h"
#include "support/text.h"

namespace {

// Globs come from the command line and are short; this bound keeps one input
// of the fuzzer's largest size well inside its time-out, names being as long
// as it likes.
constexpr std::size_t kMaxGlob = 256;
// Backtracking is exponential in the stars; below these it is quick.
constexpr std::size_t kMaxCheckedGlob = 10;
constexpr std::size_t kMaxCheckedName = 12;

// libFuzzer may close standard error (-close_fd_mask=2).
int g_report_fd = 2;

std::u16string Widen(const std::uint8_t* begin, const std::uint8_t* end) { return std::u16string(begin, end); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_report_fd = ::dup(2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const end = data + size;
  const std::uint8_t* newline = data;
  while (newline != end && *newline != '\n') ++newline;
  std::u16string glob = Widen(data, newline);
  if (glob.size() > kMaxGlob) glob.resize(kMaxGlob);
  const std::u16string name = newline == end ? std::u16string() : Widen(newline + 1, end);

  const bool matches = quillon::TNameGlob(glob).Matches(name);
  if (glob.size() <= kMaxCheckedGlob && name.size() <= kMaxCheckedName &&
      matches != quillon::test::ReferenceGlobMatches(glob, name)) {
    const std::string text = "quillon fuzz harness: glob \"" + quillon::ToUtf8(glob) + "\" on \"" +
                             quillon::ToUtf8(name) + "\" answers " + (matches ? "true" : "false") +
                             ", backtracking the other\n";
    if (::write(g_report_fd >= 0 ? g_report_fd : 2, text.data(), text.size()) < 0) {
    }
    std::abort();
  }
  return 0;
}
