// The memory allocator as the program uses it: exhausted memory ends a run
// with the error line for it and status 1 wherever it happens, before main
// too, never with a signal; and the allocator takes no settings from the
// environment.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <new>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "class_fixtures.h"
#include "platform/out_of_memory.h"
#include "process_runner.h"
#include "support/failure.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

using test::RunProcess;
using test::TempFolder;

const std::string kBinary = QUILLON_BINARY;

// The line the program writes where nothing can be allocated is the one the
// driver writes for a std::bad_alloc.
TEST(AllocatorTest, TheLineWrittenWithoutMemoryIsTheDriversLine) {
  TFailure failure;
  try {
    throw std::bad_alloc();
  } catch (...) {
    failure = CurrentFailure();
  }
  EXPECT_EQ(platform::OutOfMemoryLine(), "!Error: " + failure.Kind + ": " + ToUtf8(failure.Message) + "\n");
}

std::string LastLine(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "(no line end) " + text;
  const std::size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

// A class file and an archive of a few hundred classes under address-space
// limits from one where the allocator cannot even start (before main) to
// ones where the run fits: each run fits (0), ends with the line (1), or
// skips entries it had no memory for (2).
TEST(AllocatorTest, UnderAnyAddressSpaceLimitARunEndsWithAStatusNeverASignal) {
  if (!QUILLON_ALLOCATOR_GUARDED) GTEST_SKIP() << "the program is built without the guarded allocator";
  const TempFolder tmp("memory");
  const std::string dir = tmp.string();
  test::WriteFile(tmp / "Hello.class", test::HelloClassBytes());
  std::vector<test::Entry> entries;
  for (int i = 0; i < 400; ++i) {
    test::ClassBuilder b("p/C" + std::to_string(i));
    for (int m = 0; m < 20; ++m) b.Method(0x0001, "run" + std::to_string(m), "(ILjava/lang/String;)V");
    entries.push_back(test::ClassEntry(b));
  }
  test::MakeZip(tmp / "lib.jar", entries);
  const std::string line(platform::OutOfMemoryLine());

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"Hello.class"}, {"lib.jar", "out"}, {"-q", "lib.jar", "out"}}) {
    for (const rlim_t mib : {8, 10, 12, 14, 16, 20, 24, 32, 48, 64}) {
      SCOPED_TRACE(args.back() + (args[0] == "-q" ? " -q" : "") + " in " + std::to_string(mib) + " MiB");
      const test::ProcessResult r =
          RunProcess(kBinary, args, dir, {}, {}, {{RLIMIT_AS, mib << 20}, {RLIMIT_CORE, 0}});
      EXPECT_EQ(r.signal, 0) << r.err;
      ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status << ": " << r.err;
      if (r.status == 1) {
        EXPECT_EQ(LastLine(r.err), line);
        // The listing (standard output) ends with it too; with -q there is
        // none, unless the allocator failed before the options were read.
        if (args[0] != "-q" || !r.out.empty()) {
          const std::size_t tail = std::min<std::size_t>(r.out.size(), 200);
          EXPECT_TRUE(r.out.ends_with(line)) << r.out.substr(r.out.size() - tail);
        }
      }
      if (r.status == 2) {
        EXPECT_NE(r.err.find(": EOutOfMemory: "), std::string::npos) << r.err;
      }
      // Where the allocator cannot start, the run ends before main.
      if (mib == 8) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, line);
      }
    }
  }
}

// Settings in the environment that the allocator would act on (an unknown
// one with abort_conf, which ends the program; statistics printed at the
// end) change nothing.
TEST(AllocatorTest, TheAllocatorTakesNoSettingsFromTheEnvironment) {
  const TempFolder tmp("malloc-conf");
  const std::string dir = tmp.string();
  test::WriteFile(tmp / "Hello.class", test::HelloClassBytes());
  const test::ProcessResult plain = RunProcess(kBinary, {"Hello.class"}, dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const std::string setting : {"MALLOC_CONF=abort_conf:true,bogus:1", "MALLOC_CONF=stats_print:true",
                                    "JE_MALLOC_CONF=abort_conf:true,bogus:1"}) {
    SCOPED_TRACE(setting);
    const test::ProcessResult r = RunProcess(kBinary, {"Hello.class"}, dir, {}, {setting});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err, plain.err);
  }
}

}  // namespace
}  // namespace quillon
