#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

#include "frontend/driver.h"
#include "frontend/standard_streams.h"
#include "generator/unit/unit_writer.h"
#include "support/console.h"
#include "support/format.h"
#include "support/text.h"

int main(int argc, char** argv) {
  // libzip turns the MS-DOS time of every archive entry into a time_t with
  // mktime as it reads the directory; without TZ the C library looks at
  // /etc/localtime again on every call, a system call per entry. Naming the
  // zone it would use anyway has the file read once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  // Memory a class has freed stays with the process for the next one: blocks
  // below 1 MiB (every class entry but a few) come from the heap, and the
  // free top of a heap is kept up to 8 MiB, where the defaults hand them back
  // to the system and take them again, a page fault per page, a fifth of the
  // faults of an archive. The heaps grow a megabyte at a time (address
  // space; a page takes memory when it is first used).
  ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
  ::mallopt(M_TOP_PAD, 1024 * 1024);
  quillon::GuardStandardStreams();
  // A reader of the listing that goes away (quillon lib.jar out | head) ends
  // the listing, not the conversion: writing then fails with EPIPE, which is
  // reported once, and the units are still written.
  std::signal(SIGPIPE, SIG_IGN);
  // Beyond `ulimit -f` a write fails with EFBIG and is reported, as on a full
  // disk, instead of the signal ending the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  quillon::InitDecimalSeparatorFromEnvironment();
  quillon::InitVersionText();
  std::vector<std::u16string> args;
  args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) args.push_back(quillon::FromUtf8(argv[i]));
  const int status = quillon::RunDriver(args);
  quillon::Console().Flush();
  return status;
}
