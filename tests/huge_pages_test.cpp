// Huge pages are held back where a first touch of a small page is cheap, and
// a choice made before the program started (the setting is inherited)
// stays.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "platform/huge_pages.h"

namespace quillon::platform {
namespace {

int HugePagesDisabled() { return ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0); }

TEST(HugePages, PayOnlyWhereASmallPageFaultIsDear) {
  // Microseconds a first touch took on machines this was measured on.
  const struct {
    double touch_us;
    bool pay;
  } cases[] = {
      {0.67, false},  // a virtual machine whose host takes back free 2 MiB blocks
      {1.24, false},  // the same after a few seconds idle
      {12.9, true},   // one that traps every change of the page tables
  };
  for (const auto& c : cases) EXPECT_EQ(HugePagesPay(c.touch_us), c.pay) << c.touch_us;
}

TEST(HugePages, TheProbeMeasuresSomething) {
  const double touch_us = SmallPageTouchMicroseconds();
  EXPECT_GT(touch_us, 0.0);
  EXPECT_LT(touch_us, 100000.0);
}

TEST(HugePages, OffFromBeforeTheStartStaysOff) {
  if (HugePagesDisabled() != 0) GTEST_SKIP() << "huge pages are off for this process from its start";
  ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
  ChooseHugePages();
  EXPECT_EQ(HugePagesDisabled(), 1);
  ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0), 0);
}

}  // namespace
}  // namespace quillon::platform
