#include "platform/process.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <signal.h>
#include <string_view>
#include <unistd.h>

#include "platform/utf8.h"

namespace quillon::platform {

void StartProcess() {
  // libzip turns the MS-DOS time of every archive entry into a time_t with
  // mktime as it reads the directory; without TZ the C library looks at
  // /etc/localtime again on every call, a system call per entry. Naming the
  // zone it would use anyway has the file read once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  // A reader of the listing that goes away (quillon lib.jar out | head) ends
  // the listing, not the conversion: writing then fails with EPIPE, which is
  // reported once, and the units are still written.
  std::signal(SIGPIPE, SIG_IGN);
  // Beyond `ulimit -f` a write fails with EFBIG and is reported, as on a full
  // disk, instead of the signal ending the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::u16string> args;
  args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) args.push_back(FromUtf8(argv[i]));
  return args;
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

bool ProcessIsAlive(unsigned long process) {
  // kill(0) and negative numbers would ask about process groups.
  if (process == 0 || process > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

namespace {

// The name the C library takes for the numeric locale: LC_ALL, else
// LC_NUMERIC, else LANG, the first that is set and not empty; "C" without.
std::string_view NumericLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

char16_t LocaleDecimalSeparator() {
  // The C locale and its UTF-8 variant use "." for certain; asking the C
  // library would read locale files on every start for nothing. With
  // LOCPATH set, the locale files may be anybody's: ask.
  const std::string_view name = NumericLocaleName();
  if (std::getenv("LOCPATH") == nullptr &&
      (name == "C" || name == "POSIX" || name == "C.UTF-8" || name == "C.utf8"))
    return u'.';
  // Ask the environment's locale without making it the C library's global one,
  // so that nothing else in the program changes with it.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return u'.';
  char16_t separator = u'.';
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  if (radix != nullptr && *radix != '\0') {
    const std::u16string text = FromUtf8(radix);
    if (text.size() == 1) separator = text[0];
  }
  freelocale(loc);
  return separator;
}

}  // namespace quillon::platform
