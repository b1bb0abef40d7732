// Huge pages are held back at the start and let be for an archive run; a
// choice made before the program started (the setting is inherited) stays.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "support/huge_pages.h"

namespace quillon {
namespace {

int HugePagesDisabled() { return ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0); }

// What the tests change is the process's own; they start from huge pages on.
#define SKIP_WHEN_TURNED_OFF_FROM_OUTSIDE() \
  if (HugePagesDisabled() != 0) GTEST_SKIP() << "huge pages are off for this process from its start"

TEST(HugePages, HeldBackThenAllowedOnce) {
  SKIP_WHEN_TURNED_OFF_FROM_OUTSIDE();
  HoldBackHugePages();
  EXPECT_EQ(HugePagesDisabled(), 1);
  AllowHugePages();
  EXPECT_EQ(HugePagesDisabled(), 0);
  // Allowing again changes nothing: a later choice of someone else stands.
  ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
  AllowHugePages();
  EXPECT_EQ(HugePagesDisabled(), 1);
  ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0), 0);
}

TEST(HugePages, OffFromBeforeTheStartStaysOff) {
  SKIP_WHEN_TURNED_OFF_FROM_OUTSIDE();
  ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
  HoldBackHugePages();
  AllowHugePages();
  EXPECT_EQ(HugePagesDisabled(), 1);
  ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0), 0);
}

}  // namespace
}  // namespace quillon
