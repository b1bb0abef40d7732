// Archive bytes -> archive mode with the real entry handler, units into the
// scratch folder, listing dropped. The bytes are written to a .jar file first
// because archive mode reads from a path, as it does for users. The same
// bytes are then walked as an Android library and as a module file.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "archive/jar_file.h"
#include "frontend/archive_mode.h"
#include "frontend/run_output.h"
#include "frontend/run_plan.h"
#include "harness_support.h"
#include "support/text_sink.h"
#include "support/errors.h"
#include "support/text.h"

using quillon::fuzz::Scratch;

namespace {
std::string g_input;
std::u16string g_input_u16;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Scratch::Instance().Init("fuzz-archive");
  g_input = Scratch::Instance().Root() + "/input.jar";
  g_input_u16 = quillon::FromUtf8(g_input);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& scratch = Scratch::Instance();

  const int fd = ::open(g_input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) scratch.Fail("cannot write the input archive", g_input);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) scratch.Fail("cannot write the input archive", g_input);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);

  try {
    // A fresh run each time: no output folder or count carries over.
    quillon::NullSink listing;
    quillon::TRunOutput output(listing, u'.');
    quillon::TRunPlan plan;
    plan.Input = g_input_u16;
    plan.Kind = quillon::ArchiveKind::Jar;
    plan.OutputPath = scratch.OutputFolder();
    quillon::RunArchiveMode(plan, output);
  } catch (const quillon::Exception&) {
    // An archive that cannot be opened or read: the driver's error line.
  } catch (const std::bad_alloc&) {
  }
  scratch.CheckAndClearOutput(std::numeric_limits<std::size_t>::max(), 0, size);

  // The same bytes as an Android library and as a module file: nested jars
  // read from memory, and the module header. Entries are only inflated.
  for (const quillon::ArchiveKind kind : {quillon::ArchiveKind::Aar, quillon::ArchiveKind::Jmod}) {
    quillon::TJavaJarFile walker(g_input_u16, kind);
    walker.SetOnProcessFile([](quillon::TJavaJarFile*, quillon::TStream&, const std::u16string&) {});
    try {
      walker.Process();
    } catch (const quillon::Exception&) {
    } catch (const std::bad_alloc&) {
    }
  }
  return 0;
}
