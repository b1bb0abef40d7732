// The memory allocator as the program uses it: it takes no settings from the
// environment.

#include <gtest/gtest.h>

#include <string>

#include "class_fixtures.h"
#include "process_runner.h"
#include "test_support.h"

namespace quillon {
namespace {

using test::RunProcess;
using test::TempFolder;

const std::string kBinary = QUILLON_BINARY;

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
