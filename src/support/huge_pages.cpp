#include "support/huge_pages.h"

#include <sys/prctl.h>

#include <atomic>

namespace quillon {

namespace {

std::atomic<bool> held_back{false};

}  // namespace

void HoldBackHugePages() noexcept {
  // The setting is inherited: a parent may have turned them off for us.
  if (::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) != 0) return;
  if (::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0) held_back.store(true, std::memory_order_relaxed);
}

void AllowHugePages() noexcept {
  if (held_back.exchange(false, std::memory_order_relaxed)) ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

}  // namespace quillon
